/*
 * Presents a RecordTable as a flat, read-only table with one row per record and the GridColumns()
 * as its columns. Sorting never touches the table; it fills order_ with record indices in sorted
 * order, and data asks recordOfRow for the record behind each displayed row.
 */
#include "view/recordmodel.h"

#include <algorithm>
#include <numeric>

namespace htrb::view {

void TRecordModel::setTable(const RecordTable* table) {
    beginResetModel();
    table_ = table;
    // A sort made on the previous table is dropped, since its indices belong to other rows.
    order_.clear();
    endResetModel();
}

int TRecordModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !table_ ? 0 : table_->rowCount();
}

int TRecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(GridColumns().size());
}

QVariant TRecordModel::data(const QModelIndex& index, int role) const {
    if (!table_ || !index.isValid()) return {};
    const GridColumn& g = GridColumns()[size_t(index.column())];
    if (role == Qt::DisplayRole) return CellText(*table_, g, recordOfRow(index.row()));
    // Numeric cells are right-aligned, except control-mode and date-time cells.
    if (role == Qt::TextAlignmentRole && table_->column(g.column).type != ColumnType::Text &&
        g.kind != CellKind::ControlMode && g.kind != CellKind::DateTime)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TRecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return GridColumns()[size_t(section)].name;
    // Row headers count from 1.
    return section + 1;
}

// A negative column, as with an unset sort indicator, changes nothing. Descending order swaps the
// comparison instead of reversing the result, so equal values keep ascending record order. For
// example, values 2, 1, 2 sort ascending to records 1, 0, 2 and descending to 0, 2, 1.
void TRecordModel::sort(int column, Qt::SortOrder order) {
    if (!table_ || column < 0) return;
    beginResetModel();
    order_.resize(size_t(table_->rowCount()));
    std::iota(order_.begin(), order_.end(), 0);
    const int c = GridColumns()[size_t(column)].column;
    const bool text = table_->column(c).type == ColumnType::Text;
    auto less = [&](int a, int b) {
        return text ? table_->text(c, a) < table_->text(c, b) : table_->number(c, a) < table_->number(c, b);
    };
    if (order == Qt::AscendingOrder)
        std::stable_sort(order_.begin(), order_.end(), less);
    else
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return less(b, a); });
    endResetModel();
}

} // namespace htrb::view
