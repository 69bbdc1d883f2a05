/*
 * Holds an order's records column by column: one array of doubles per numeric column, and one
 * array of text ids per text column. Each distinct text is kept once in a list, and id 0 is the
 * empty text. The column set comes from the MESSDATEN schema without AUFTRAGKEY, and is typed
 * integer, date-time, text or float. Rows come either from resize, which sizes every array so a
 * loader can fill rows by position, or from append, which converts one record field by field.
 */
#include "view/recordtable.h"

#include <schema/schema.h>

namespace htrb::view {
namespace {

// A type not matched below counts as float.
ColumnType typeOf(const QString& sqlType) {
    if (sqlType == QLatin1String("SMALLINT") || sqlType == QLatin1String("INTEGER"))
        return ColumnType::Integer;
    if (sqlType == QLatin1String("TIMESTAMP") || sqlType == QLatin1String("DATE"))
        return ColumnType::DateTime;
    if (sqlType.startsWith(QLatin1String("VARCHAR")) || sqlType.startsWith(QLatin1String("CHAR")))
        return ColumnType::Text;
    return ColumnType::Float;
}

std::vector<ColumnDef> buildColumns() {
    std::vector<ColumnDef> columns;
    for (const schema::ColumnSpec& spec : schema::MessdatenColumns()) {
        const QString name = QString::fromLatin1(spec.name);
        // AUFTRAGKEY is skipped because a table holds the records of one order, selected by that
        // key.
        if (name == QLatin1String("AUFTRAGKEY")) continue;
        columns.push_back({name, typeOf(QString::fromLatin1(spec.type))});
    }
    return columns;
}

} // namespace

const std::vector<ColumnDef>& RecordColumns() {
    static const std::vector<ColumnDef> columns = buildColumns();
    return columns;
}

int RecordColumnIndex(const QString& name) {
    const auto& columns = RecordColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Both array lists get one slot per column, but each column fills only the list that matches its
// type. The empty text goes in at id 0, so the empty-text id from internText is valid.
RecordTable::RecordTable() : numbers_(RecordColumns().size()), textIds_(RecordColumns().size()) {
    texts_.push_back(QString());
}

std::span<const double> RecordTable::numbers(const QString& name) const {
    const int c = RecordColumnIndex(name);
    if (c < 0) return {};
    return numbers(c);
}

// Counts capacity rather than size, so space that is reserved but not yet filled is included.
size_t RecordTable::bytes() const {
    size_t total = 0;
    for (const auto& v : numbers_)
        total += v.capacity() * sizeof(double);
    for (const auto& v : textIds_)
        total += v.capacity() * sizeof(uint32_t);
    for (const QString& t : texts_)
        total += sizeof(QString) + size_t(t.capacity()) * sizeof(QChar);
    return total;
}

void RecordTable::reserve(int rows) {
    for (int c = 0; c < columnCount(); ++c) {
        if (column(c).type == ColumnType::Text)
            textIds_[c].reserve(size_t(rows));
        else
            numbers_[c].reserve(size_t(rows));
    }
}

void RecordTable::resize(int rows) {
    for (int c = 0; c < columnCount(); ++c) {
        if (column(c).type == ColumnType::Text)
            textIds_[c].resize(size_t(rows));
        else
            numbers_[c].resize(size_t(rows));
    }
    rows_ = rows;
}

uint32_t RecordTable::internText(const QString& text) {
    // An empty text always maps to 0 and is never added to the index.
    if (text.isEmpty()) return 0;
    // Texts repeat a lot (events, status codes): each distinct text is held once.
    auto it = textIndex_.constFind(text);
    if (it != textIndex_.constEnd()) return *it;
    texts_.push_back(text);
    textIndex_.insert(text, uint32_t(texts_.size() - 1));
    return uint32_t(texts_.size() - 1);
}

void RecordTable::append(const TMessdaten& r) {
    for (int c = 0; c < columnCount(); ++c) {
        const MessField* f = FindMessField(column(c).name);
        // A column with no matching record field gets an empty text or 0.0, so every array keeps
        // the same row count.
        if (column(c).type == ColumnType::Text)
            textIds_[c].push_back(internText(f ? MessText(r, *f) : QString()));
        else
            numbers_[c].push_back(f ? MessNumber(r, *f) : 0.0);
    }
    ++rows_;
}

} // namespace htrb::view
