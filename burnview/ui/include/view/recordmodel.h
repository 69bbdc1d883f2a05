#pragma once
// The loaded records as a read-only table for the raw-data grid: one column per grid column, the
// display texts computed when a cell is shown; sorting keeps a row order, never a copy.
#include "view/display.h"
#include "view/recordtable.h"
#include <QAbstractTableModel>
#include <vector>

namespace htrb::view {

class TRecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TRecordModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setTable(const RecordTable* table);
    const RecordTable* table() const { return table_; }
    int recordOfRow(int row) const { return order_.empty() ? row : order_[size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    const RecordTable* table_ = nullptr;
    std::vector<int> order_; // empty: record order
};

} // namespace htrb::view
