/*
 * Wraps Firebird's object interface for the rest of the program. A Connection attaches to or
 * creates a database, and a Transaction starts lazily with a parameter block chosen by its mode. A
 * Statement rewrites named parameters to "?", prepares the text, and keeps input and output
 * message buffers laid out by the server's metadata. It converts values between Qt types and the
 * wire formats, with dates as day numbers from 30.12.1899 plus a fraction of a day. The usual
 * order is attach, prepare, set parameters, then execute or open and fetch; every engine failure
 * surfaces as Error through Status::check.
 */
#include "fb/db.h"

#include "fb/embedded.h"
#include "fb/session.h"

#include "fb/client.h"
#include "fb/textcodec.h"

#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <firebird/Interface.h>

using namespace Firebird;

namespace htrb::fb {

// Lets callers compare field types with the public SqlType values and this file with the engine
// constants interchangeably.
static_assert(SqlType::Varying == SQL_VARYING && SqlType::Text == SQL_TEXT && SqlType::Double == SQL_DOUBLE &&
              SqlType::Float == SQL_FLOAT && SqlType::Long == SQL_LONG && SqlType::Short == SQL_SHORT &&
              SqlType::Timestamp == SQL_TIMESTAMP && SqlType::Blob == SQL_BLOB &&
              SqlType::DFloat == SQL_D_FLOAT && SqlType::Time == SQL_TYPE_TIME &&
              SqlType::Date == SQL_TYPE_DATE && SqlType::Int64 == SQL_INT64 &&
              SqlType::Boolean == SQL_BOOLEAN);

namespace {

// Used both when creating a database and when preparing every statement.
constexpr unsigned kDialect = 3;
// Text parameters get room for any VARCHAR, so an over-long value reaches the server, which
// reports the truncation in its own words, instead of being cut here.
constexpr unsigned kTextParamLength = 32765;
// Days from 17.11.1858 (the engine's day 0) to 30.12.1899 (the records' day 0).
constexpr int kDateShift = 15018;
// 86400 seconds times 10000 ticks per second.
constexpr double kTicksPerDay = 864000000.0; // 1/10000 s

Client& client() {
    return Client::load();
}

// A status object for one call: converts a failed call into fb::Error.
class Status {
public:
    // A fresh status per call; it is disposed with the object. operator& hands out the wrapper, so
    // "&st" passes it to engine calls and st.operator&() reads its state.
    Status() : raw_(client().master()->getStatus()), wrap_(raw_) {}
    ~Status() { raw_->dispose(); }
    CheckStatusWrapper* operator&() { return &wrap_; }
    void check() {
        // Only errors throw; warnings left in the status are ignored.
        if (wrap_.getState() & IStatus::STATE_ERRORS) throw client().makeError(&wrap_);
    }

private:
    IStatus* raw_;
    CheckStatusWrapper wrap_;
};

// Null-safe, and it nulls the pointer so a second call does nothing.
template <class T> void release(T*& p) {
    if (p) p->release();
    p = nullptr;
}

bool isLocalPath(const QString& database) {
    // "host:path" reaches a server; "C:\..." is a drive letter, not a host.
    const int colon = database.indexOf(':');
    // "srv:/db/a.fdb" has its colon at 6 and goes to a server; "C:\db\a.fdb" has its colon at 1
    // followed by a backslash and counts as local; "a.fdb" has no colon and is local.
    return colon < 0 || (colon == 1 && database.size() > 2 && (database[2] == '/' || database[2] == '\\'));
}

std::vector<unsigned char> buildDpb(const ConnectParams& p, bool create, int pageSize) {
    Status st;
    IXpbBuilder* dpb = client().util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    st.check();
    auto addText = [&](unsigned char tag, const QString& value) {
        dpb->insertString(&st, tag, ToWin1252(value).constData());
        st.check();
    };
    addText(isc_dpb_user_name, p.user);
    // User and character set are always sent; password and role only when non-empty.
    if (!p.password.isEmpty()) addText(isc_dpb_password, p.password);
    addText(isc_dpb_lc_ctype, p.charset);
    if (!p.role.isEmpty()) addText(isc_dpb_sql_role_name, p.role);
    // Creation also fixes the dialect, the page size and the database's default character set to
    // the connection's.
    if (create) {
        dpb->insertInt(&st, isc_dpb_sql_dialect, kDialect);
        dpb->insertInt(&st, isc_dpb_page_size, pageSize);
        addText(isc_dpb_set_db_charset, p.charset);
    }
    // The insertInt calls above are not checked one by one; this check covers them.
    st.check();
    const unsigned char* buffer = dpb->getBuffer(&st);
    // The bytes are copied before dispose, because the buffer belongs to the builder.
    std::vector<unsigned char> out(buffer, buffer + dpb->getBufferLength(&st));
    dpb->dispose();
    return out;
}

// Rounds to ticks, then divides with flooring so times before day 0 keep a positive time of day.
// For example, -0.25 gives -216000000 ticks, hence days 0 and rest -216000000, corrected to day -1
// and rest 648000000: date 15017 at 18:00.
ISC_TIMESTAMP toTimestamp(double number) {
    const auto ticks = int64_t(std::llround(number * kTicksPerDay));
    const int64_t perDay = int64_t(kTicksPerDay);
    int64_t days = ticks / perDay, rest = ticks % perDay;
    if (rest < 0) {
        rest += perDay;
        --days;
    }
    return {ISC_DATE(days + kDateShift), ISC_TIME(rest)};
}

// Inverse of toTimestamp: date 15019 with time 432000000 gives 1 + 0.5 = 1.5.
double fromTimestamp(ISC_DATE date, ISC_TIME time) {
    return double(date - kDateShift) + double(time) / kTicksPerDay;
}

// Value 12345 with scale -2 gives 123.45.
double scaled(int64_t value, int scale) {
    return scale == 0 ? double(value) : double(value) * std::pow(10.0, scale);
}

} // namespace

// ---------------------------------------------------------------------------------------------
Connection::~Connection() {
    // Destructors must not throw, so detach failures are dropped here.
    try {
        detach();
    } catch (const Error&) {
    }
}

void Connection::attach(const ConnectParams& params) {
    // Attaching again first drops any current attachment.
    detach();
    Client::load(params.library);
    // Only local paths pass through GuardEmbeddedDatabase; server paths skip it.
    if (isLocalPath(params.database)) GuardEmbeddedDatabase(params.database, PreparedEngineFolder(), false);
    const auto dpb = buildDpb(params, false, 0);
    Status st;
    // The dispatcher is released before the check, so it is freed on failure too.
    IProvider* prov = client().master()->getDispatcher();
    att_ =
        prov->attachDatabase(&st, ToWin1252(params.database).constData(), unsigned(dpb.size()), dpb.data());
    prov->release();
    st.check();
    // params_ is kept only once the server accepted the attachment.
    params_ = params;
    try {
        // If naming the session fails, the attachment is dropped without throwing and the original
        // error goes to the caller, so no half-set-up connection stays.
        NameSession(*this);
    } catch (const Error&) {
        abandon();
        throw;
    }
}

void Connection::create(const ConnectParams& params, int pageSize) {
    detach();
    // The existence check works only on local paths; for server paths any conflict is left to the
    // server.
    if (isLocalPath(params.database) && QFileInfo::exists(params.database))
        throw Error(QStringLiteral("Datenbankdatei existiert bereits: ") + params.database);
    Client::load(params.library);
    if (isLocalPath(params.database)) GuardEmbeddedDatabase(params.database, PreparedEngineFolder(), true);
    const auto dpb = buildDpb(params, true, pageSize);
    Status st;
    IProvider* prov = client().master()->getDispatcher();
    att_ =
        prov->createDatabase(&st, ToWin1252(params.database).constData(), unsigned(dpb.size()), dpb.data());
    prov->release();
    st.check();
    // Unlike attach, create does not name the session.
    params_ = params;
}

// Never throws: used where another error is already on its way.
void Connection::abandon() {
    if (!att_) return;
    Status st;
    att_->detach(&st); // a dropped attachment answers with an error: nothing is left to release then
    if (st.operator&()->getState() & IStatus::STATE_ERRORS) release(att_);
    att_ = nullptr;
}

bool Connection::ping() {
    if (!att_) return false;
    Status st;
    att_->ping(&st);
    // Reports a dead attachment as false instead of throwing.
    return !(st.operator&()->getState() & IStatus::STATE_ERRORS);
}

void Connection::detach() {
    if (!att_) return;
    Status st;
    att_->detach(&st);
    // release nulls att_ before check throws, so the connection counts as detached even when
    // detach fails.
    if (st.operator&()->getState() & IStatus::STATE_ERRORS) {
        // Still free the handle; the server drops the attachment with the process anyway.
        release(att_);
        st.check();
    }
    att_ = nullptr; // detach released it
}

// ---------------------------------------------------------------------------------------------
Transaction::Transaction(Connection& connection, TxMode mode) : conn_(connection), mode_(mode) {}

Transaction::~Transaction() {
    try {
        rollback();
    } catch (const Error&) {
    }
}

void Transaction::start() {
    // Idempotent; handle() calls it, so a transaction starts at its first use.
    if (tra_) return;
    if (!conn_.connected()) throw Error(QStringLiteral("Datenbank nicht verbunden"));
    std::vector<unsigned char> tpb{isc_tpb_version3};
    // Every mode but Snapshot reads committed data and sees the latest committed version of a
    // record.
    if (mode_ != TxMode::Snapshot) tpb.insert(tpb.end(), {isc_tpb_read_committed, isc_tpb_rec_version});
    switch (mode_) {
    case TxMode::ReadWrite:
        // Waits for a locked row at most 10 seconds: the timeout tag is followed by a one-byte
        // length and the value 10.
        tpb.insert(tpb.end(), {isc_tpb_write, isc_tpb_wait, isc_tpb_lock_timeout, 1, 10});
        break;
    case TxMode::NoWait:
        // Fails at once on a lock conflict, which Error::updateConflict recognizes.
        tpb.insert(tpb.end(), {isc_tpb_write, isc_tpb_nowait});
        break;
    case TxMode::ReadOnly:
        tpb.insert(tpb.end(), {isc_tpb_read, isc_tpb_nowait});
        break;
    case TxMode::Snapshot:
        // Concurrency with read access: one consistent view of the database for the whole
        // transaction.
        tpb.insert(tpb.end(), {isc_tpb_concurrency, isc_tpb_read, isc_tpb_nowait});
        break;
    }
    Status st;
    tra_ = conn_.handle()->startTransaction(&st, unsigned(tpb.size()), tpb.data());
    st.check();
}

ITransaction* Transaction::handle() {
    start();
    return tra_;
}

void Transaction::commit() {
    if (!tra_) return;
    Status st;
    tra_->commit(&st);
    st.check(); // on failure the transaction stays open for a rollback
    tra_ = nullptr;
}

void Transaction::commitRetaining() {
    if (!tra_) return;
    Status st;
    tra_->commitRetaining(&st);
    // Unlike commit, the handle stays open and the same transaction continues.
    st.check();
}

void Transaction::rollback() {
    if (!tra_) return;
    Status st;
    tra_->rollback(&st);
    // On failure the handle is released and nulled before the check throws, so the destructor does
    // not retry.
    if (st.operator&()->getState() & IStatus::STATE_ERRORS) release(tra_);
    tra_ = nullptr;
    st.check();
}

// ---------------------------------------------------------------------------------------------
QString ParseParameters(const QString& sql, QStringList& names) {
    names.clear();
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"') { // quoted text or identifier, doubled quotes included
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const qsizetype end = sql.indexOf('\n', i);
            const qsizetype stop = end < 0 ? n : end;
            out += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '?') {
            names << QString();
            out += c;
        } else if (c == ':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == '_')) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_' || sql[j] == '$'))
                ++j;
            names << sql.mid(i + 1, j - i - 1);
            out += '?';
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

Statement::Statement(Connection& connection) : conn_(connection) {}

Statement::~Statement() {
    try {
        close();
    } catch (const Error&) {
    }
    // The cursor is closed first, then the metadata and finally the statement are freed; if
    // freeing fails, the handle is only released.
    release(inMeta_);
    release(outMeta_);
    if (stmt_) {
        Status st;
        stmt_->free(&st);
        if (st.operator&()->getState() & IStatus::STATE_ERRORS) stmt_->release();
    }
}

void Statement::prepare(Transaction& tx, const QString& sql) {
    QStringList names;
    const QString text = ParseParameters(sql, names);
    prepareText(tx, sql, text);
    // prepareText clears names_ and buildInput ran without them, so the names are attached to the
    // fields only afterwards.
    names_ = names;
    for (int i = 0; i < int(inFields_.size()); ++i)
        inFields_[i].info.name = names_.value(i);
}

void Statement::prepareLiteral(Transaction& tx, const QString& sql) {
    prepareText(tx, sql, sql);
    // No rewriting: every placeholder stays unnamed, and ':' is passed to the server untouched.
    names_ = QStringList(int(inFields_.size()), QString());
}

void Statement::prepareText(Transaction& tx, const QString& sql, const QString& serverText) {
    // A new prepare drops the old cursor, metadata and statement first; errors from freeing the
    // old statement are ignored.
    close();
    release(inMeta_);
    release(outMeta_);
    if (stmt_) {
        Status st;
        stmt_->free(&st);
        stmt_ = nullptr;
    }
    sql_ = sql;
    names_.clear();
    const QByteArray text = ToWin1252(serverText);
    Status st;
    // tx.handle() starts the transaction if it has not started yet.
    stmt_ = conn_.handle()->prepare(&st, tx.handle(), unsigned(text.size()), text.constData(), kDialect,
                                    IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    buildInput(tx);
    buildOutput();
}

void Statement::buildInput(Transaction&) {
    Status st;
    IMessageMetadata* meta = stmt_->getInputMetadata(&st);
    st.check();
    const unsigned count = meta->getCount(&st);
    IMetadataBuilder* builder = meta->getBuilder(&st);
    st.check();
    for (unsigned i = 0; i < count; ++i) {
        // The low bit of a type only marks nullability, so it is stripped before comparing.
        const unsigned type = meta->getType(&st, i) & ~1u;
        // CHAR and VARCHAR inputs become VARCHAR(kTextParamLength), so setText writes the same
        // length-prefixed layout for both.
        if (type == SQL_TEXT || type == SQL_VARYING) {
            builder->setType(&st, i, SQL_VARYING);
            builder->setLength(&st, i, kTextParamLength);
        }
        st.check();
    }
    inMeta_ = builder->getMetadata(&st);
    st.check();
    builder->release();
    meta->release();
    // Offsets come from the rebuilt metadata, which matches the message with the widened texts.
    inFields_.assign(count, {});
    for (unsigned i = 0; i < count; ++i) {
        Field& f = inFields_[i];
        f.info.name = names_.value(int(i));
        f.info.type = inMeta_->getType(&st, i) & ~1u;
        f.info.subType = inMeta_->getSubType(&st, i);
        f.info.length = inMeta_->getLength(&st, i);
        f.info.scale = inMeta_->getScale(&st, i);
        f.offset = inMeta_->getOffset(&st, i);
        f.nullOffset = inMeta_->getNullOffset(&st, i);
        st.check();
    }
    inBuf_.assign(inMeta_->getMessageLength(&st), 0);
    st.check();
    // Every parameter starts as NULL, so one never set is sent as NULL.
    for (int i = 0; i < paramCount(); ++i)
        setNull(i);
}

void Statement::buildOutput() {
    Status st;
    outMeta_ = stmt_->getOutputMetadata(&st);
    st.check();
    const unsigned count = outMeta_->getCount(&st);
    outFields_.assign(count, {});
    for (unsigned i = 0; i < count; ++i) {
        Field& f = outFields_[i];
        f.info.name = QString::fromLatin1(outMeta_->getField(&st, i));
        f.info.alias = QString::fromLatin1(outMeta_->getAlias(&st, i));
        f.info.relation = QString::fromLatin1(outMeta_->getRelation(&st, i));
        f.info.type = outMeta_->getType(&st, i) & ~1u;
        f.info.nullable = outMeta_->isNullable(&st, i);
        f.info.subType = outMeta_->getSubType(&st, i);
        f.info.length = outMeta_->getLength(&st, i);
        f.info.scale = outMeta_->getScale(&st, i);
        f.offset = outMeta_->getOffset(&st, i);
        f.nullOffset = outMeta_->getNullOffset(&st, i);
        st.check();
    }
    // fetch and execute write each row here; the as* readers decode it using the offsets above.
    outBuf_.assign(outMeta_->getMessageLength(&st), 0);
    st.check();
}

QStringList Statement::paramNames() const {
    return names_;
}

// Case-insensitive; returns the first match, or -1 when the name is missing.
int Statement::paramIndex(const QString& name) const {
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A name may appear several times in the SQL, and each of its positions gets the value.
std::vector<int> Statement::indicesOf(const QString& name) const {
    std::vector<int> out;
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) out.push_back(i);
    if (out.empty()) throw Error(QStringLiteral("Parameter nicht gefunden: ") + name);
    return out;
}

void Statement::checkIndex(int index) const {
    if (index < 0 || index >= paramCount())
        throw Error(QStringLiteral("Parameterindex ungültig: %1").arg(index));
}

// Does no index check of its own; callers check first. Indicator 0 means a value is present, -1
// means NULL.
void Statement::markNotNull(int index) {
    *reinterpret_cast<short*>(inBuf_.data() + inFields_[index].nullOffset) = 0;
}

void Statement::setNull(int index) {
    checkIndex(index);
    *reinterpret_cast<short*>(inBuf_.data() + inFields_[index].nullOffset) = -1;
}

// Holds SHORT and LONG to their ranges and throws a message in the server's wording instead of
// wrapping; INT64 takes any value, and BOOLEAN stores 1 for any nonzero value.
void Statement::storeRaw(int index, int64_t raw) {
    const Field& f = inFields_[index];
    unsigned char* p = inData(index);
    auto outOfRange = [&] {
        return Error(QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                                    "numeric value is out of range (%1)")
                         .arg(raw));
    };
    switch (f.info.type) {
    case SQL_SHORT:
        if (raw < INT16_MIN || raw > INT16_MAX) throw outOfRange();
        *reinterpret_cast<int16_t*>(p) = int16_t(raw);
        break;
    case SQL_LONG:
        if (raw < INT32_MIN || raw > INT32_MAX) throw outOfRange();
        *reinterpret_cast<int32_t*>(p) = int32_t(raw);
        break;
    case SQL_INT64:
        *reinterpret_cast<int64_t*>(p) = raw;
        break;
    case SQL_BOOLEAN:
        *p = raw != 0;
        break;
    }
    markNotNull(index);
}

void Statement::setInt(int index, int64_t value) {
    checkIndex(index);
    const Field& f = inFields_[index];
    switch (f.info.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_BOOLEAN:
        // Scaled columns hold value times 10^-scale: with NUMERIC(9,2), scale -2, setInt 5 stores
        // 500.
        return storeRaw(index, f.info.scale < 0 ? value * int64_t(std::llround(std::pow(10.0, -f.info.scale)))
                                                : value);
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        return setDouble(index, double(value));
    case SQL_VARYING:
        return setText(index, QString::number(value));
    default:
        throw Error(QStringLiteral("Ganzzahl passt nicht zum Parametertyp %1").arg(f.info.type));
    }
}

void Statement::setDouble(int index, double value) {
    checkIndex(index);
    const Field& f = inFields_[index];
    unsigned char* p = inData(index);
    switch (f.info.type) {
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        *reinterpret_cast<double*>(p) = value;
        break;
    case SQL_FLOAT:
        *reinterpret_cast<float*>(p) = float(value);
        break;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_BOOLEAN:
        // Rounds after scaling: 1.5 with scale -1 stores 15.
        return storeRaw(index, std::llround(value * std::pow(10.0, -f.info.scale)));
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return setDateTime(index, value);
    case SQL_VARYING:
        // Seventeen significant digits let a double come back unchanged when the text is parsed.
        return setText(index, QString::number(value, 'g', 17));
    default:
        throw Error(QStringLiteral("Zahl passt nicht zum Parametertyp %1").arg(f.info.type));
    }
    // Reached only by the DOUBLE, D_FLOAT and FLOAT cases; the others return through a helper that
    // sets the indicator itself.
    markNotNull(index);
}

void Statement::setText(int index, const QString& value) {
    checkIndex(index);
    const Field& f = inFields_[index];
    if (value.isEmpty()) return setNull(index); // empty texts are stored as NULL
    // For non-text parameters the text must parse as a number with a '.' decimal point; it then
    // goes through setDouble, so "45000" also fills a DATE parameter.
    if (f.info.type != SQL_VARYING) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok) throw Error(QStringLiteral("Text passt nicht zum Parametertyp: ") + value);
        return setDouble(index, number);
    }
    const QByteArray bytes = ToWin1252(value);
    // At most the declared length is copied, after a two-byte length prefix.
    const auto length = std::min<unsigned>(unsigned(bytes.size()), f.info.length);
    unsigned char* p = inData(index);
    *reinterpret_cast<uint16_t*>(p) = uint16_t(length);
    std::memcpy(p + 2, bytes.constData(), length);
    markNotNull(index);
}

void Statement::setDateTime(int index, double number) {
    checkIndex(index);
    const Field& f = inFields_[index];
    // DATE keeps only the day and TIME only the time of day; 45000.75 becomes a TIMESTAMP at 18:00
    // on day 45000.
    const ISC_TIMESTAMP ts = toTimestamp(number);
    unsigned char* p = inData(index);
    switch (f.info.type) {
    case SQL_TIMESTAMP:
        *reinterpret_cast<ISC_TIMESTAMP*>(p) = ts;
        break;
    case SQL_TYPE_DATE:
        *reinterpret_cast<ISC_DATE*>(p) = ts.timestamp_date;
        break;
    case SQL_TYPE_TIME:
        *reinterpret_cast<ISC_TIME*>(p) = ts.timestamp_time;
        break;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        // Floating-point parameters take the day number as it is.
        return setDouble(index, number);
    default:
        throw Error(QStringLiteral("Datum passt nicht zum Parametertyp %1").arg(f.info.type));
    }
    markNotNull(index);
}

// Booleans go in as 1 or 0, integer and floating types by value, and every other type as its text.
void Statement::setValue(int index, const QVariant& value) {
    if (value.isNull()) return setNull(index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return setInt(index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UChar:
        return setInt(index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return setDouble(index, value.toDouble());
    default:
        return setText(index, value.toString());
    }
}

// Each named setter fills every position of the name and throws when the name is missing.
void Statement::setNull(const QString& name) {
    for (int i : indicesOf(name))
        setNull(i);
}
void Statement::setInt(const QString& name, int64_t value) {
    for (int i : indicesOf(name))
        setInt(i, value);
}
void Statement::setDouble(const QString& name, double value) {
    for (int i : indicesOf(name))
        setDouble(i, value);
}
void Statement::setText(const QString& name, const QString& value) {
    for (int i : indicesOf(name))
        setText(i, value);
}
void Statement::setDateTime(const QString& name, double value) {
    for (int i : indicesOf(name))
        setDateTime(i, value);
}
void Statement::setValue(const QString& name, const QVariant& value) {
    for (int i : indicesOf(name))
        setValue(i, value);
}

bool Statement::paramIsNull(int index) const {
    checkIndex(index);
    return *reinterpret_cast<const short*>(inBuf_.data() + inFields_[index].nullOffset) != 0;
}

// Reads a parameter back: NULL gives 0, dates give day numbers, and a TIME gives only the fraction
// of a day, because the date is set to day 0.
double Statement::paramNumber(int index) const {
    if (paramIsNull(index)) return 0;
    const Field& f = inFields_[index];
    const unsigned char* p = inBuf_.data() + f.offset;
    switch (f.info.type) {
    case SQL_SHORT:
        return scaled(*reinterpret_cast<const int16_t*>(p), f.info.scale);
    case SQL_LONG:
        return scaled(*reinterpret_cast<const int32_t*>(p), f.info.scale);
    case SQL_INT64:
        return scaled(*reinterpret_cast<const int64_t*>(p), f.info.scale);
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return *reinterpret_cast<const double*>(p);
    case SQL_FLOAT:
        return *reinterpret_cast<const float*>(p);
    case SQL_TIMESTAMP: {
        const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
        return fromTimestamp(ts->timestamp_date, ts->timestamp_time);
    }
    case SQL_TYPE_DATE:
        return fromTimestamp(*reinterpret_cast<const ISC_DATE*>(p), 0);
    case SQL_TYPE_TIME:
        return fromTimestamp(kDateShift, *reinterpret_cast<const ISC_TIME*>(p));
    case SQL_VARYING:
        return paramText(index).toDouble();
    default:
        return 0;
    }
}

QString Statement::paramText(int index) const {
    if (paramIsNull(index)) return {};
    const Field& f = inFields_[index];
    const unsigned char* p = inBuf_.data() + f.offset;
    if (f.info.type == SQL_VARYING)
        return FromWin1252(reinterpret_cast<const char*>(p + 2), *reinterpret_cast<const uint16_t*>(p));
    // Non-text parameters are rendered from paramNumber with 17 significant digits.
    return QString::number(paramNumber(index), 'g', 17);
}

// Any open cursor is closed first; output buffers are passed only when the statement returns
// columns, and the single result row lands in outBuf_.
void Statement::execute(Transaction& tx) {
    if (!stmt_) throw Error(QStringLiteral("Anweisung nicht vorbereitet"));
    close();
    Status st;
    stmt_->execute(&st, tx.handle(), inMeta_, inBuf_.data(), outFields_.empty() ? nullptr : outMeta_,
                   outFields_.empty() ? nullptr : outBuf_.data());
    st.check();
}

void Statement::open(Transaction& tx) {
    if (!stmt_) throw Error(QStringLiteral("Anweisung nicht vorbereitet"));
    close();
    Status st;
    // The first row is read only by fetch.
    cursor_ = stmt_->openCursor(&st, tx.handle(), inMeta_, inBuf_.data(), outMeta_, 0);
    st.check();
}

// False without a cursor and at the end of the rows; a fetched row stays in outBuf_ until the next
// fetch.
bool Statement::fetch() {
    if (!cursor_) return false;
    Status st;
    const int result = cursor_->fetchNext(&st, outBuf_.data());
    st.check();
    return result == IStatus::RESULT_OK;
}

void Statement::close() {
    if (!cursor_) return;
    Status st;
    cursor_->close(&st);
    // Even when close fails, cursor_ ends up null before the throw.
    if (st.operator&()->getState() & IStatus::STATE_ERRORS) {
        release(cursor_);
        st.check();
    }
    cursor_ = nullptr;
}

// An alias match beats a field-name match; both ignore case, and -1 means no column.
int Statement::columnIndex(const QString& name) const {
    for (int i = 0; i < columnCount(); ++i)
        if (outFields_[i].info.alias.compare(name, Qt::CaseInsensitive) == 0) return i;
    for (int i = 0; i < columnCount(); ++i)
        if (outFields_[i].info.name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// No bounds check: col must lie in [0, columnCount()).
bool Statement::isNull(int col) const {
    return *reinterpret_cast<const short*>(outBuf_.data() + outFields_[col].nullOffset) != 0;
}

// NULL gives 0. Scaled values are rounded, so raw 1250 at scale -2 is 12.5 and gives 13; other
// types are rounded from asDouble.
int64_t Statement::asInt(int col) const {
    if (isNull(col)) return 0;
    const Field& f = outFields_[col];
    const unsigned char* p = outData(col);
    switch (f.info.type) {
    case SQL_SHORT:
        return f.info.scale ? std::llround(scaled(*reinterpret_cast<const int16_t*>(p), f.info.scale))
                            : *reinterpret_cast<const int16_t*>(p);
    case SQL_LONG:
        return f.info.scale ? std::llround(scaled(*reinterpret_cast<const int32_t*>(p), f.info.scale))
                            : *reinterpret_cast<const int32_t*>(p);
    case SQL_INT64:
        return f.info.scale ? std::llround(scaled(*reinterpret_cast<const int64_t*>(p), f.info.scale))
                            : *reinterpret_cast<const int64_t*>(p);
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    default:
        return std::llround(asDouble(col));
    }
}

double Statement::asDouble(int col) const {
    if (isNull(col)) return 0;
    const Field& f = outFields_[col];
    const unsigned char* p = outData(col);
    switch (f.info.type) {
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return *reinterpret_cast<const double*>(p);
    case SQL_FLOAT:
        return *reinterpret_cast<const float*>(p);
    case SQL_SHORT:
        return scaled(*reinterpret_cast<const int16_t*>(p), f.info.scale);
    case SQL_LONG:
        return scaled(*reinterpret_cast<const int32_t*>(p), f.info.scale);
    case SQL_INT64:
        return scaled(*reinterpret_cast<const int64_t*>(p), f.info.scale);
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return asDateTime(col);
    case SQL_TEXT:
    case SQL_VARYING:
        // Blank padding is trimmed before parsing; text that is not a number gives 0.
        return asText(col).trimmed().toDouble();
    default:
        return 0;
    }
}

QString Statement::asText(int col) const {
    if (isNull(col)) return {};
    const Field& f = outFields_[col];
    const char* p = reinterpret_cast<const char*>(outData(col));
    switch (f.info.type) {
    case SQL_VARYING:
        return FromWin1252(p + 2, *reinterpret_cast<const uint16_t*>(p));
    case SQL_TEXT:
        // CHAR is read at its full declared length, padding included.
        return FromWin1252(p, int(f.info.length));
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_BOOLEAN:
        // Scaled integers are formatted from asDouble in the default number format; other non-text
        // types use 17 significant digits.
        return f.info.scale ? QString::number(asDouble(col)) : QString::number(asInt(col));
    default:
        return QString::number(asDouble(col), 'g', 17);
    }
}

// Day numbers counted from 30.12.1899; TIME gives only the fraction of a day, and non-date columns
// come through asDouble.
double Statement::asDateTime(int col) const {
    if (isNull(col)) return 0;
    const Field& f = outFields_[col];
    const unsigned char* p = outData(col);
    switch (f.info.type) {
    case SQL_TIMESTAMP: {
        const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
        return fromTimestamp(ts->timestamp_date, ts->timestamp_time);
    }
    case SQL_TYPE_DATE:
        return fromTimestamp(*reinterpret_cast<const ISC_DATE*>(p), 0);
    case SQL_TYPE_TIME:
        return fromTimestamp(kDateShift, *reinterpret_cast<const ISC_TIME*>(p));
    default:
        return asDouble(col);
    }
}

// NULL gives an invalid QVariant. Unscaled integers become int, or qlonglong for INT64, scaled
// ones become double, BOOLEAN becomes bool, texts stay QString, and dates and floats become
// double.
QVariant Statement::asVariant(int col) const {
    if (isNull(col)) return {};
    const Field& f = outFields_[col];
    switch (f.info.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (f.info.scale) return asDouble(col);
        return f.info.type == SQL_INT64 ? QVariant(qlonglong(asInt(col))) : QVariant(int(asInt(col)));
    case SQL_BOOLEAN:
        return bool(asInt(col));
    case SQL_TEXT:
    case SQL_VARYING:
        return asText(col);
    default:
        return asDouble(col);
    }
}

} // namespace htrb::fb
