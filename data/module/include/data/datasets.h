#pragma once
// The two datasets of the data module: the orders (whole rows, edited and posted back) and the
// measurement records of one order (read into one array per column).
#include "fb/db.h"
#include "records/messdaten.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace htrb {

// What a dataset's owner learns of its database work: called before each access (to attach again
// after a loss) and with each failure (to notice a lost attachment) before it is thrown on.
struct DatabaseAccess {
    std::function<void()> beforeAccess;
    std::function<void(const fb::Error&)> onFailure;

protected:
    template <class F> auto access(F&& work) {
        if (beforeAccess) beforeAccess();
        try {
            return work();
        } catch (const fb::Error& e) {
            if (onFailure) onFailure(e);
            throw;
        }
    }
};

// The columns of an order's run state (start date, record count, remaining time, status) that a
// strand program writes while the order runs.
const QStringList& RunStateColumns();

// Orders of AUFTRAEGE as the select text lists them. All rows are fetched at open; the current
// row is the one the operations read and the windows edit. Filters compare case-insensitively
// on the loaded rows.
class OrderDataset : public DatabaseAccess {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    OrderDataset(fb::Connection& connection, fb::Transaction& transaction);

    void setSelectSql(const QString& sql) { selectSql_ = sql; }
    // Named parameters of the select text, bound as values when the rows are read.
    void setSelectParam(const QString& name, const QString& value) { selectParams_.append({name, value}); }
    void clearSelectParams() { selectParams_.clear(); }
    QString selectSql() const { return selectSql_; }
    void open(); // throws fb::Error
    void close();
    void refresh(); // re-reads the rows, staying on the same key when it is still there
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    int rowCount() const { return int(visible_.size()); }
    int recNo() const { return current_; } // -1 when there is no row
    bool first();
    bool next();
    bool locate(const QString& column, const QVariant& value); // case-insensitive for texts
    QStringList columns() const { return columns_; }
    int columnIndex(const QString& column) const;

    QVariant value(const QString& column) const; // null variant for NULL or no row
    // Only while editing or inserting; announces the change (data-change handler).
    void setValue(const QString& column, const QVariant& value);

    void edit();
    void append(); // a new empty row; AUFTRAGKEY stays NULL until the database assigns it
    // The order a new row copies (its MESSNR): the insert names it to the change trail, in the same
    // transaction, so the trail records the row as copied from it. Ends with the insert or cancel.
    void setCopySource(const QString& messnr) { copySource_ = messnr; }
    // INSERT of every column, or UPDATE of the columns the edit changed (a run-state column only
    // while the database still holds the value the edit started from); throws fb::Error when the
    // statement fails.
    void post();
    void cancel();
    void removeCurrent(); // DELETE of the current row; throws fb::Error

    void setFilter(const QString& column, const QVariant& value);
    void setFiltered(bool on);

    std::function<void()> onDataChange; // after a field change or a move to another row
    std::function<void()> onAfterPost;  // after a posted or deleted row (the commit belongs here)

private:
    using Row = std::vector<QVariant>;
    void read();
    void write();
    void setCopyContext(const QString& messnr);
    QStringList changedColumns() const;
    void removeRow();
    void applyFilter();
    Row& currentRow();
    const Row* currentRowPtr() const;
    void changed() {
        if (onDataChange) onDataChange();
    }

    fb::Connection& conn_;
    fb::Transaction& tx_;
    QString selectSql_;
    QList<QPair<QString, QString>> selectParams_;
    QStringList columns_;
    std::vector<Row> rows_;
    std::vector<int> visible_; // indices into rows_ that pass the filter
    int current_ = -1;         // index into visible_
    State state_ = State::Inactive;
    Row editRow_;
    QString copySource_;
    bool filtered_ = false;
    QString filterColumn_;
    QVariant filterValue_;
};

// The measurement records of one order, one array per column, in the order of ZEITPUNKT.
class MeasurementDataset : public DatabaseAccess {
public:
    static const char* const kSelectSql;

    MeasurementDataset(fb::Connection& connection, fb::Transaction& transaction);
    void setAuftragkey(int key) { key_ = key; }
    int auftragkey() const { return key_; }
    void open(); // throws fb::Error
    void close();
    bool isOpen() const { return open_; }

    int rowCount() const { return rows_; }
    int columnCount() const { return int(columns_.size()); }
    QString columnName(int col) const { return columns_[col].name; }
    int columnIndex(const QString& name) const;
    bool isText(int col) const { return columns_[col].text; }
    // Number columns (NaN for NULL); date-time columns as date-time numbers.
    const std::vector<double>& numbers(int col) const { return columns_[col].numbers; }
    const QStringList& texts(int col) const { return columns_[col].texts; }
    TMessdaten record(int row) const;

private:
    void read();
    struct Column {
        QString name;
        bool text = false;
        std::vector<double> numbers;
        QStringList texts;
    };
    fb::Connection& conn_;
    fb::Transaction& tx_;
    int key_ = 0;
    bool open_ = false;
    int rows_ = 0;
    std::vector<Column> columns_;
};

} // namespace htrb
