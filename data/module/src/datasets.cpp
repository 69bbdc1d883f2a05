/*
 * Keeps the orders table and one order's measurement records in memory for the windows.
 * OrderDataset reads every row of its select, commits at once, and then filters, navigates and
 * edits locally. Edits and inserts go back as generated UPDATE or INSERT statements and deletes as
 * a DELETE by key, each followed by onAfterPost. MeasurementDataset reads one order's records
 * column by column and hands each row out as a TMessdaten. Reads and writes run inside access();
 * an edit needs edit() or append(), then setValue(), then post() or cancel().
 */
#include "data/datasets.h"

#include "schema/schema.h"

#include <cmath>
#include <limits>

namespace htrb {

namespace {

// Used by the filter and by locate: null equals only null, texts compare without letter case, and
// anything else compares as a number. For example, int 7 equals double 7.0, and "abc" equals "ABC"
// when either side is text.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    return a.toDouble() == b.toDouble();
}

// Whether an edit changed a value: NULL against a value, a text in any letter, a number.
bool differs(const QVariant& before, const QVariant& after) {
    if (before.isNull() || after.isNull()) return before.isNull() != after.isNull();
    // Unlike sameValue, the text comparison here keeps letter case, so an edit from "abc" to "ABC"
    // is written back.
    if (before.typeId() == QMetaType::QString || after.typeId() == QMetaType::QString)
        return before.toString() != after.toString();
    return before.toDouble() != after.toDouble();
}

// The schema's column list is the write set of an insert and the candidate list of an edit; a
// column the select returns but the schema lacks is never written.
QStringList orderColumns() {
    QStringList out;
    for (const schema::ColumnSpec& c : schema::AuftraegeColumns())
        out << QString::fromLatin1(c.name);
    return out;
}

} // namespace

const QStringList& RunStateColumns() {
    // Columns a running strand program also writes; an edit writes them only under the guard in
    // write().
    static const QStringList columns{"DATUM", "ANZAHLDATENSAETZE", "RESTLAUFZEIT", "STATUS"};
    return columns;
}

// ---------------------------------------------------------------------------------------------
OrderDataset::OrderDataset(fb::Connection& connection, fb::Transaction& transaction)
    : conn_(connection), tx_(transaction) {}

void OrderDataset::open() {
    access([this] { read(); });
}

void OrderDataset::read() {
    // Select parameters are all bound as text, whatever the column's type.
    fb::Statement st(conn_);
    st.prepare(tx_, selectSql_);
    for (const auto& [name, value] : selectParams_)
        st.setText(name, value);
    st.open(tx_);
    std::vector<Row> rows;
    while (st.fetch()) {
        Row row(st.columnCount());
        for (int c = 0; c < st.columnCount(); ++c)
            row[c] = st.asVariant(c);
        rows.push_back(std::move(row));
    }
    st.close();
    tx_.commit(); // every row is fetched: no transaction stays open between calls
    columns_.clear();
    // Column names are taken from the select's aliases, so columnIndex matches what the query
    // named, not the table's names.
    for (int c = 0; c < st.columnCount(); ++c)
        columns_ << st.column(c).alias;
    rows_ = std::move(rows);
    state_ = State::Browse;
    // The filter is applied again to the new rows, and the cursor goes back to the first visible
    // row.
    applyFilter();
    current_ = visible_.empty() ? -1 : 0;
    changed();
}

void OrderDataset::close() {
    state_ = State::Inactive;
    rows_.clear();
    visible_.clear();
    current_ = -1;
}

void OrderDataset::refresh() {
    // The key is read before reopening because open() moves the cursor to the first row; if that
    // order is gone, the cursor stays on the first row.
    const QVariant key = value(QStringLiteral("AUFTRAGKEY"));
    open();
    if (!key.isNull()) locate(QStringLiteral("AUFTRAGKEY"), key);
}

void OrderDataset::applyFilter() {
    visible_.clear();
    // A filter column the select does not return makes every row invisible rather than none.
    const int col = filtered_ ? columnIndex(filterColumn_) : -1;
    for (int i = 0; i < int(rows_.size()); ++i)
        if (!filtered_ || (col >= 0 && sameValue(rows_[i][col], filterValue_))) visible_.push_back(i);
    // The cursor keeps its position when it still points into the visible list; otherwise it goes
    // to the first visible row, or to -1 when none is left.
    if (current_ >= int(visible_.size())) current_ = visible_.empty() ? -1 : 0;
}

void OrderDataset::setFilter(const QString& column, const QVariant& value) {
    filterColumn_ = column;
    filterValue_ = value;
    // When the filter is off, the new column and value only take effect at the next
    // setFiltered(true).
    if (filtered_) applyFilter();
}

void OrderDataset::setFiltered(bool on) {
    filtered_ = on;
    applyFilter();
    current_ = visible_.empty() ? -1 : 0;
}

bool OrderDataset::first() {
    current_ = visible_.empty() ? -1 : 0;
    changed();
    return current_ >= 0;
}

bool OrderDataset::next() {
    if (current_ < 0 || current_ + 1 >= int(visible_.size())) return false;
    ++current_;
    changed();
    return true;
}

bool OrderDataset::locate(const QString& column, const QVariant& value) {
    const int col = columnIndex(column);
    if (col < 0) return false;
    // Searches only the visible rows and stops at the first match; on no match the cursor stays
    // where it was and no change is signalled.
    for (int i = 0; i < int(visible_.size()); ++i)
        if (sameValue(rows_[visible_[i]][col], value)) {
            current_ = i;
            changed();
            return true;
        }
    return false;
}

int OrderDataset::columnIndex(const QString& column) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(column, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const OrderDataset::Row* OrderDataset::currentRowPtr() const {
    // While editing or inserting, reads come from the working copy, so values set but not yet
    // posted are seen at once.
    if (state_ == State::Edit || state_ == State::Insert) return &editRow_;
    if (current_ < 0) return nullptr;
    return &rows_[visible_[current_]];
}

QVariant OrderDataset::value(const QString& column) const {
    const Row* row = currentRowPtr();
    const int col = columnIndex(column);
    return row && col >= 0 ? (*row)[col] : QVariant();
}

void OrderDataset::setValue(const QString& column, const QVariant& value) {
    const int col = columnIndex(column);
    if ((state_ != State::Edit && state_ != State::Insert) || col < 0)
        throw fb::Error(QStringLiteral("Feld nicht änderbar: ") + column);
    // An empty text is stored as NULL, so a cleared field is written as NULL and not as an empty
    // string.
    editRow_[col] = value.typeId() == QMetaType::QString && value.toString().isEmpty() ? QVariant() : value;
    changed();
}

void OrderDataset::edit() {
    // Outside Browse, or with no current row, the call is ignored without an error.
    if (state_ != State::Browse || current_ < 0) return;
    editRow_ = rows_[visible_[current_]];
    state_ = State::Edit;
}

void OrderDataset::append() {
    if (state_ != State::Browse) return;
    // A new row starts with every column NULL; copySource_ is cleared, so a plain append never
    // counts as a copy.
    editRow_.assign(columns_.size(), QVariant());
    copySource_.clear();
    state_ = State::Insert;
    changed();
}

void OrderDataset::cancel() {
    // Leaves the stored row untouched, because edits only ever changed editRow_.
    if (state_ == State::Edit || state_ == State::Insert) state_ = State::Browse;
    copySource_.clear();
    changed();
}

void OrderDataset::post() {
    if (state_ != State::Edit && state_ != State::Insert) return;
    access([this] { write(); });
}

// The columns an edit changed, compared with the row it started from (texts case-sensitively).
QStringList OrderDataset::changedColumns() const {
    // Needs Edit state with a valid cursor, since it compares against the row the edit started
    // from.
    const Row& before = rows_[visible_[current_]];
    QStringList changed;
    for (const QString& c : orderColumns()) {
        const int col = columnIndex(c);
        if (col >= 0 && differs(before[col], editRow_[col])) changed << c;
    }
    return changed;
}

void OrderDataset::write() {
    // An edit that changed nothing runs no statement, yet it still returns to Browse and fires
    // onAfterPost.
    const QStringList columns = state_ == State::Edit ? changedColumns() : orderColumns();
    if (!columns.isEmpty()) {
        fb::Statement st(conn_);
        if (state_ == State::Edit) {
            QStringList sets;
            for (const QString& c : columns)
                // A strand program writes the run state while the order runs: the edit's value goes in
                // only while the row still holds what the edit started from, never over newer progress.
                sets << (RunStateColumns().contains(c, Qt::CaseInsensitive)
                             ? c + " = IIF(" + c + " IS NOT DISTINCT FROM :OLD_" + c + ", :" + c + ", " + c +
                                   ")"
                             : c + " = :" + c);
            // For example, changed STATUS and KOMMENTAR give "STATUS = IIF(STATUS IS NOT DISTINCT
            // FROM :OLD_STATUS, :STATUS, STATUS), KOMMENTAR = :KOMMENTAR".
            st.prepare(tx_, "UPDATE AUFTRAEGE SET\n    " + sets.join(",\n    ") +
                                "\nWHERE\n    AUFTRAGKEY = :OLD_AUFTRAGKEY");
            const Row& before = rows_[visible_[current_]];
            for (const QString& c : columns)
                if (RunStateColumns().contains(c, Qt::CaseInsensitive))
                    st.setValue("OLD_" + c, before[columnIndex(c)]);
            // The WHERE uses the key the row was read with, so an edit that changes AUFTRAGKEY
            // still finds its row.
            st.setValue("OLD_AUFTRAGKEY", before[columnIndex("AUFTRAGKEY")]);
        } else {
            st.prepare(tx_, "INSERT INTO AUFTRAEGE (" + columns.join(", ") +
                                ")\nVALUES (:" + columns.join(", :") + ")");
        }
        for (const QString& c : columns) {
            const int col = columnIndex(c);
            if (col >= 0) st.setValue(c, editRow_[col]);
        }
        // Only an insert that carries a copy source marks the transaction.
        const bool copy = state_ == State::Insert && !copySource_.isEmpty();
        if (copy) setCopyContext(copySource_);
        st.execute(tx_);
        // The mark lives as long as the transaction: taken away at once, so no later insert in it
        // counts as a copy.
        if (copy) setCopyContext(QString());
    }
    copySource_.clear();
    // The row is not read back: a new order's key is found again by the caller reloading.
    if (state_ == State::Edit) {
        // The in-memory row takes the edited values, including run-state values the guarded UPDATE
        // may have left unchanged in the database.
        rows_[visible_[current_]] = editRow_;
    } else {
        rows_.push_back(editRow_);
        visible_.push_back(int(rows_.size()) - 1);
        // A new row is appended as visible and made current, even when it does not match an active
        // filter.
        current_ = int(visible_.size()) - 1;
    }
    state_ = State::Browse;
    if (onAfterPost) onAfterPost();
}

// The change trail's trigger reads the source of a copied order from the transaction's context;
// a null text removes the mark.
void OrderDataset::setCopyContext(const QString& messnr) {
    fb::Statement st(conn_);
    st.prepare(tx_, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'HTRB_KOPIE_VON', ?) "
                                   "FROM RDB$DATABASE"));
    st.setValue(0, messnr.isNull() ? QVariant() : QVariant(messnr));
    st.execute(tx_);
}

void OrderDataset::removeCurrent() {
    if (state_ != State::Browse || current_ < 0) return;
    access([this] { removeRow(); });
}

void OrderDataset::removeRow() {
    fb::Statement st(conn_);
    st.prepare(tx_, "DELETE FROM\n    AUFTRAEGE\nWHERE\n        AUFTRAGKEY = :OLD_AUFTRAGKEY");
    // The key is read from the stored row, not from an edit copy.
    st.setValue("OLD_AUFTRAGKEY", rows_[visible_[current_]][columnIndex("AUFTRAGKEY")]);
    st.execute(tx_);
    // Erasing shifts the indices of all later rows, so visible_ is rebuilt. The cursor then moves
    // to the last visible row if it ran off the end, or to -1 when nothing is left.
    rows_.erase(rows_.begin() + visible_[current_]);
    applyFilter();
    if (current_ >= int(visible_.size())) current_ = int(visible_.size()) - 1;
    if (onAfterPost) onAfterPost();
}

// ---------------------------------------------------------------------------------------------
const char* const MeasurementDataset::kSelectSql = "SELECT * FROM MESSDATEN \n"
                                                   "where Auftragkey = :Auftragkey\n"
                                                   "order by zeitpunkt";

MeasurementDataset::MeasurementDataset(fb::Connection& connection, fb::Transaction& transaction)
    : conn_(connection), tx_(transaction) {}

void MeasurementDataset::open() {
    access([this] { read(); });
}

void MeasurementDataset::read() {
    fb::Statement st(conn_);
    st.prepare(tx_, QString::fromLatin1(kSelectSql));
    // key_ must be set with setAuftragkey before open(); only that order's records are read, in
    // time order.
    st.setInt("Auftragkey", key_);
    st.open(tx_);
    std::vector<Column> cols(st.columnCount());
    for (int c = 0; c < st.columnCount(); ++c) {
        cols[c].name = st.column(c).alias;
        cols[c].text = st.column(c).isText();
    }
    // NULL numbers are kept as NaN so they stay apart from a real 0 until record() turns them into
    // 0.
    constexpr double kNull = std::numeric_limits<double>::quiet_NaN();
    int rows = 0;
    while (st.fetch()) {
        for (int c = 0; c < int(cols.size()); ++c) {
            Column& col = cols[c];
            if (col.text)
                col.texts << st.asText(c);
            else
                col.numbers.push_back(st.isNull(c) ? kNull : st.asDouble(c));
        }
        ++rows;
    }
    st.close();
    tx_.commit();
    columns_ = std::move(cols);
    rows_ = rows;
    // rows_ counts the fetched rows; every column vector holds exactly that many entries.
    open_ = true;
}

void MeasurementDataset::close() {
    columns_.clear();
    rows_ = 0;
    open_ = false;
}

int MeasurementDataset::columnIndex(const QString& name) const {
    for (int i = 0; i < int(columns_.size()); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// row must lie below the fetched count. Fields whose column the select did not return keep
// TMessdaten's default value.
TMessdaten MeasurementDataset::record(int row) const {
    TMessdaten r;
    for (const MessField& f : MessFields()) {
        const int col = columnIndex(f.column);
        if (col < 0) continue;
        if (columns_[col].text) {
            SetMessText(r, f, columns_[col].texts[row]);
        } else {
            const double v = columns_[col].numbers[row];
            SetMessNumber(r, f, std::isnan(v) ? 0.0 : v);
        }
    }
    return r;
}

} // namespace htrb
