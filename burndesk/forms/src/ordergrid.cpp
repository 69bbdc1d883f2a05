/*
 * Defines the fixed column set of the order list and a Qt table model that copies every row of an
 * order dataset into memory, then formats each cell according to its column kind. load walks the
 * dataset from first to last, storing each row's AUFTRAGKEY and one value per column, then returns
 * the dataset cursor to the record it started on, or to the first record. Views read the copy
 * through rowCount, columnCount, data and headerData, while rowOfKey and keyAt map between a row
 * index and its AUFTRAGKEY. SaveGridLayout and LoadGridLayout store and restore each header
 * section's visual position and width in an ini section, keyed by the column's database name.
 */
#include "burndesk/ordergrid.h"

#include "burndesk/displayformat.h"
#include "records/datetime.h"

#include <qzlib/ini.h>

namespace htrb::desk {

// Built once, on the first call, as a function-local static. Its order fixes the column indexes:
// value i of every model row belongs to entry i, and the layout functions map header section i to
// entry i.
const std::vector<GridColumn>& OrderGridColumns() {
    using K = GridColumn;
    // Each entry holds a caption, a database column, a kind and a number pattern. Only Number
    // columns use the pattern, which is passed to FormatNumber with the positive and negative
    // forms split by ';'.
    static const std::vector<GridColumn> columns{
        {"Mess-Nr.", "MESSNR", K::Text, ""},
        {"FAUF/Charge", "BAUNR", K::Text, ""},
        {"Bauform", "BAUFORM", K::Text, ""},
        {"Typ", "TYP", K::Text, ""},
        {"Testbeginn", "DATUM", K::Date, ""},
        {"Status", "STATUS", K::Text, ""},
        {"Bearbeiter", "BEDIENER", K::Text, ""},
        {"Gesamtdauer", "DAUER_GESAMT_STD", K::Number, ",0 h;-,0 h"},
        {"Speicherfreq.", "SPEICHERFREQ_GESAMT_MIN", K::Number, ",0 min;-,0 min"},
        {"Restlaufzeit", "RESTLAUFZEIT", K::Number, ",0.00 h;-,0.00 h"},
        {"Kommentar", "KOMMENTAR", K::Memo, ""},
        {"Temp. Regelung", "REGELMODUS", K::Mode, ""},
    };
    return columns;
}

// Rebuilds the whole copy between beginResetModel and endResetModel, so attached views drop every
// index they held.
void TOrderGridModel::load(OrderDataset& dataset) {
    beginResetModel();
    rows_.clear();
    // Read before the walk because first() and next() move the cursor, and this value is used
    // afterwards to put it back.
    const QVariant current = dataset.value("AUFTRAGKEY");
    // A closed or empty dataset leaves rows_ empty and does not move the cursor.
    if (dataset.isOpen() && dataset.first()) {
        do {
            // The key is kept apart from the column values because AUFTRAGKEY is not one of the
            // grid columns.
            Row row{dataset.value("AUFTRAGKEY"), {}};
            for (const GridColumn& c : OrderGridColumns())
                row.values.push_back(dataset.value(c.column));
            rows_.push_back(std::move(row));
        } while (dataset.next());
        // Example: the cursor stood on key 7 before the reload, and the walk leaves it on the last
        // record; locate brings it back to 7. With no current record, the cursor goes to the first
        // row.
        if (!current.isNull())
            dataset.locate("AUFTRAGKEY", current);
        else
            dataset.first();
    }
    endResetModel();
}

// Linear search that compares keys as 64-bit integers, so an int key and a qlonglong key holding
// the same number match. A null key never matches, and both a null key and an absent key return
// -1.
int TOrderGridModel::rowOfKey(const QVariant& key) const {
    for (int i = 0; i < int(rows_.size()); ++i)
        if (!key.isNull() && rows_[i].key.toLongLong() == key.toLongLong()) return i;
    return -1;
}

// Any row outside rows_, including the -1 from rowOfKey, yields an invalid QVariant.
QVariant TOrderGridModel::keyAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[row].key : QVariant();
}

int TOrderGridModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat table: a valid parent has no child rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TOrderGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(OrderGridColumns().size());
}

// Expects an index inside this model's rows and columns. Only isValid is checked before rows_ and
// the column table are indexed.
QVariant TOrderGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const GridColumn& c = OrderGridColumns()[index.column()];
    const QVariant& v = rows_[index.row()].values[index.column()];
    // UserRole returns the raw value. Text and Memo values are converted to strings, while every
    // other kind keeps its stored type.
    if (role == Qt::UserRole)
        return c.kind == GridColumn::Text || c.kind == GridColumn::Memo ? QVariant(v.toString()) : v;
    // Only Number cells get an alignment. Every other kind returns nothing here, so the view uses
    // its default.
    if (role == Qt::TextAlignmentRole && c.kind == GridColumn::Number)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Apart from UserRole and alignment for numbers, only DisplayRole produces a value.
    if (role != Qt::DisplayRole) return {};
    // A null value shows as an empty string in a Mode column and as an invalid QVariant, which is
    // a blank cell, in every other kind.
    if (v.isNull()) return c.kind == GridColumn::Mode ? QString() : QVariant();
    switch (c.kind) {
    case GridColumn::Date:
        // The date is stored as a number and converted through NumberToDateTime. Only the date
        // part is shown, for example "24.12.2026".
        return NumberToDateTime(v.toDouble()).date().toString("dd.MM.yyyy");
    case GridColumn::Number:
        return FormatNumber(c.format, v.toDouble());
    case GridColumn::Memo:
        // Shows only the first line of a memo. Example: "Zeile1\r\nZeile2" is cut before '\n' to
        // "Zeile1\r", and the '\r' is then removed, giving "Zeile1".
        return v.toString().section(u'\n', 0, 0).remove(u'\r');
    case GridColumn::Mode:
        return ControlModeDisplay(v);
    case GridColumn::Text:
        break;
    }
    // Text cells fall through to a plain string conversion.
    return v.toString();
}

QVariant TOrderGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display captions come from the column table, and captions are stored as
    // UTF-8.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QString::fromUtf8(OrderGridColumns()[section].caption);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Writes one key per header section, named by its database column, with the value "visual,width".
// Example: MESSNR moved to position 3 at width 171 is written as MESSNR=3,171. The header must not
// have more sections than the column table has entries.
void SaveGridLayout(const QHeaderView& header, const QString& section) {
    for (int i = 0; i < header.count(); ++i)
        qz::IniWriteString(section, OrderGridColumns()[i].column,
                           QStringLiteral("%1,%2").arg(header.visualIndex(i)).arg(header.sectionSize(i)));
}

// Reads the keys written by SaveGridLayout. Widths are applied at once, while positions are
// collected first and applied afterwards in ascending target order.
void LoadGridLayout(QHeaderView& header, const QString& section) {
    struct Placed {
        int logical, visual;
    };
    std::vector<Placed> order;
    for (int i = 0; i < header.count(); ++i) {
        const QString value = qz::IniReadString(section, OrderGridColumns()[i].column, QString());
        bool okPos = false, okWidth = false;
        // A missing key reads as an empty string, so toInt fails and that section keeps its
        // current place and width.
        const int visual = value.section(u',', 0, 0).toInt(&okPos);
        const int width = value.section(u',', 1, 1).toInt(&okWidth);
        // A width of zero or less is ignored, so a section is never collapsed to nothing.
        if (okWidth && width > 0) header.resizeSection(i, width);
        if (okPos) order.push_back({i, visual});
    }
    // Sections are placed in ascending target order. When the saved positions run 0, 1, 2 and so
    // on, each later move lands above the sections already placed and leaves them where they are.
    std::sort(order.begin(), order.end(),
              [](const Placed& a, const Placed& b) { return a.visual < b.visual; });
    // A saved position outside the header's range is skipped. visualIndex is looked up again for
    // every move because earlier moves shift the sections.
    for (const Placed& p : order)
        if (p.visual >= 0 && p.visual < header.count())
            header.moveSection(header.visualIndex(p.logical), p.visual);
}

} // namespace htrb::desk
