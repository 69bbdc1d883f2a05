#pragma once
// The measurement records of one order held as one array per MESSDATEN column, in record order.
// Charts, raw-data grid, export and archive all read these arrays; nothing keeps a second copy.
#include <QHash>
#include <QString>
#include <cstdint>
#include <records/messdaten.h>
#include <span>
#include <vector>

namespace htrb::view {

enum class ColumnType { Integer, DateTime, Float, Text };

struct ColumnDef {
    QString name; // MESSDATEN column
    ColumnType type;
};

// The columns of MESSDATEN in table order without AUFTRAGKEY: the fields of the measurement dataset
// after its first one.
const std::vector<ColumnDef>& RecordColumns();
int RecordColumnIndex(const QString& name); // -1 when there is no such column

class RecordTable {
public:
    RecordTable();

    int rowCount() const { return rows_; }
    int columnCount() const { return int(RecordColumns().size()); }
    const ColumnDef& column(int c) const { return RecordColumns()[c]; }

    // Numbers of a non-text column (date-time columns as date-time numbers); empty for text columns.
    std::span<const double> numbers(int c) const { return {numbers_[c].data(), size_t(rows_)}; }
    std::span<const double> numbers(const QString& name) const;
    double number(int c, int row) const { return numbers_[c][row]; }
    const QString& text(int c, int row) const { return texts_[textIds_[c][row]]; }
    // Texts by their number: every distinct text is held once, 0 is the empty text.
    std::span<const uint32_t> textIds(int c) const { return {textIds_[c].data(), size_t(rows_)}; }
    const std::vector<QString>& distinctTexts() const { return texts_; }

    // Bytes held by the arrays (the measure of the memory budget).
    size_t bytes() const;

    // Building: reserve the expected count, then append rows.
    void reserve(int rows);
    void append(const TMessdaten& r);
    // Fast path of the loader: the column arrays themselves, grown by one row per call.
    std::vector<double>& numberColumn(int c) { return numbers_[c]; }
    uint32_t internText(const QString& text);
    std::vector<uint32_t>& textColumn(int c) { return textIds_[c]; }
    void setRowCount(int rows) { rows_ = rows; }
    // Every array at exactly `rows` entries (zeros, empty texts), for filling by position.
    void resize(int rows);

private:
    int rows_ = 0;
    std::vector<std::vector<double>> numbers_;   // per column; empty for text columns
    std::vector<std::vector<uint32_t>> textIds_; // per column; empty for number columns
    std::vector<QString> texts_;                 // distinct texts; 0 is the empty text
    QHash<QString, uint32_t> textIndex_;
};

} // namespace htrb::view
