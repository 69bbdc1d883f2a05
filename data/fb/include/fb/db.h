#pragma once
// Connection, transaction and statement over the Firebird OO API: prepare / execute / fetch with
// typed parameters and column metadata. Every failure throws fb::Error.
#include "fb/error.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace htrb::fb {

struct ConnectParams {
    QString database; // a file path (embedded engine) or "host:path"
    QString user = QStringLiteral("SYSDBA");
    QString password; // never logged
    QString charset = QStringLiteral("WIN1252");
    QString role;
    QString library; // client library; empty: the system's
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void attach(const ConnectParams& params);
    // Creates a new database (dialect 3, default character set = the connection's). Refuses an
    // existing file: the engine does, and this checks first for plain paths.
    void create(const ConnectParams& params, int pageSize = 8192);
    void detach();
    // Gives up the attachment without talking to the server (after the server dropped it).
    void abandon();
    bool connected() const { return att_ != nullptr; }
    // Asks the server whether the attachment still works; false when it is gone.
    bool ping();
    Firebird::IAttachment* handle() const { return att_; }
    // What the attachment was made with (a second attachment to the same database takes them).
    const ConnectParams& params() const { return params_; }

private:
    Firebird::IAttachment* att_ = nullptr;
    ConnectParams params_;
};

enum class TxMode {
    ReadWrite, // read committed, record versions, waits up to the lock time-out
    NoWait,    // read committed, record versions, fails at once on a lock conflict
    ReadOnly,  // read committed, record versions, read only
    Snapshot,  // read only, sees the database as it was when the transaction started
};

class Transaction {
public:
    explicit Transaction(Connection& connection, TxMode mode = TxMode::ReadWrite);
    ~Transaction(); // rolls back when still active
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();
    bool active() const { return tra_ != nullptr; }
    void commit();
    void commitRetaining();
    void rollback();
    Firebird::ITransaction* handle(); // starts the transaction when not active
    Connection& connection() const { return conn_; }

private:
    Connection& conn_;
    TxMode mode_;
    Firebird::ITransaction* tra_ = nullptr;
};

// The engine's type codes of columns and parameters (without the null bit).
namespace SqlType {
constexpr unsigned Varying = 448; // VARCHAR
constexpr unsigned Text = 452;    // CHAR
constexpr unsigned Double = 480;
constexpr unsigned Float = 482;
constexpr unsigned Long = 496;
constexpr unsigned Short = 500;
constexpr unsigned Timestamp = 510;
constexpr unsigned Blob = 520;
constexpr unsigned DFloat = 530;
constexpr unsigned Time = 560;
constexpr unsigned Date = 570;
constexpr unsigned Int64 = 580;
constexpr unsigned Boolean = 32764;
} // namespace SqlType

struct ColumnInfo {
    QString name;      // field name, e.g. "AUFTRAGKEY"
    QString alias;     // name in the select list
    QString relation;  // table
    unsigned type = 0; // SqlType code
    int subType = 0;
    unsigned length = 0; // bytes
    int scale = 0;
    bool nullable = true;

    bool isText() const { return type == SqlType::Varying || type == SqlType::Text; }
    bool isDateOrTime() const {
        return type == SqlType::Timestamp || type == SqlType::Date || type == SqlType::Time;
    }
    bool isFloating() const {
        return type == SqlType::Double || type == SqlType::Float || type == SqlType::DFloat || scale < 0;
    }
};

// One prepared statement. Parameters are "?" or ":name" (names outside quotes and comments;
// the same name may appear several times). Index-based access is 0-based.
class Statement {
public:
    explicit Statement(Connection& connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void prepare(Transaction& tx, const QString& sql);
    // The text as written, with no parameter markers of our own (procedure bodies use ":name").
    void prepareLiteral(Transaction& tx, const QString& sql);
    bool prepared() const { return stmt_ != nullptr; }
    QString sql() const { return sql_; }

    int paramCount() const { return int(inFields_.size()); }
    QStringList paramNames() const;            // empty names for "?"
    int paramIndex(const QString& name) const; // -1 when the statement has no such parameter

    void setNull(int index);
    void setInt(int index, int64_t value);
    void setDouble(int index, double value);
    void setText(int index, const QString& value);      // an empty text is stored as NULL
    void setDateTime(int index, double dateTimeNumber); // days since 30.12.1899
    void setValue(int index, const QVariant& value);    // by the variant's type; null variant = NULL
    // By name: every parameter of that name (case-insensitive); throws when there is none.
    void setNull(const QString& name);
    void setInt(const QString& name, int64_t value);
    void setDouble(const QString& name, double value);
    void setText(const QString& name, const QString& value);
    void setDateTime(const QString& name, double dateTimeNumber);
    void setValue(const QString& name, const QVariant& value);

    // Parameter values read back as set (for messages and dumps).
    bool paramIsNull(int index) const;
    double paramNumber(int index) const;
    QString paramText(int index) const;

    // Runs a statement without a result set (a singleton select fills the columns).
    void execute(Transaction& tx);
    // Opens the result set of a select; fetch() moves to the next row.
    void open(Transaction& tx);
    bool fetch();
    void close();

    int columnCount() const { return int(outFields_.size()); }
    const ColumnInfo& column(int index) const { return outFields_[index].info; }
    int columnIndex(const QString& name) const; // by alias or field name; -1 when missing

    bool isNull(int col) const;
    int64_t asInt(int col) const;      // 0 for NULL
    double asDouble(int col) const;    // 0 for NULL; date-time columns as date-time number
    QString asText(int col) const;     // empty for NULL
    double asDateTime(int col) const;  // 0 for NULL
    QVariant asVariant(int col) const; // null variant for NULL

private:
    struct Field {
        ColumnInfo info;
        unsigned offset = 0, nullOffset = 0;
    };
    void prepareText(Transaction& tx, const QString& sql, const QString& serverText);
    void buildInput(Transaction& tx);
    void buildOutput();
    void checkIndex(int index) const;
    std::vector<int> indicesOf(const QString& name) const;
    unsigned char* inData(int index) { return inBuf_.data() + inFields_[index].offset; }
    const unsigned char* outData(int col) const { return outBuf_.data() + outFields_[col].offset; }
    void markNotNull(int index);
    void storeRaw(int index, int64_t raw); // integer types, already scaled

    Connection& conn_;
    QString sql_;
    QStringList names_;
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    Firebird::IMessageMetadata* inMeta_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
    std::vector<Field> inFields_, outFields_;
    std::vector<unsigned char> inBuf_, outBuf_;
};

// Rewrites ":name" parameters to "?" and returns the names in order ("?" gives an empty name).
QString ParseParameters(const QString& sql, QStringList& names);

} // namespace htrb::fb
