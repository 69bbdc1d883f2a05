/*
 * Owns one program's database attachment and everything that uses it: the settings, start-up with
 * update scripts and shipped schema updates, the order and measurement datasets, and the calls
 * that read orders and store measurement records. Every call goes through call(), which attaches
 * when needed, rolls back a failed transaction, and retries once after a lost attachment. It
 * reports each outage once through setAvailable() and onAvailabilityChanged. Prepared statements
 * are kept across calls and dropped together with the attachment. A failed record insert leaves a
 * dump file for a later back-fill.
 */
#include "data/dmhtrb.h"

#include "data/dump.h"
#include "data/updatescripts.h"
#include "records/datetime.h"
#include "records/texts.h"
#include "schema/updates.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <qzlib/fil.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <qzlib/log.h>
#include <qzlib/msg.h>
#include <qzlib/str.h>

namespace htrb {

namespace {

QString& orderListQuery() {
    // The order list's select; SetOrderListQuery replaces it, and the static is set up on first
    // use.
    static QString sql = QStringLiteral("Select * from AUFTRAEGE order by messnr");
    return sql;
}

const char kDefaultPassword[] = "gravelpit";

bool isThisMachine(const QString& host) {
    const QString h = host.trimmed().toLower();
    return h.isEmpty() || h == QLatin1String("localhost") || h == QLatin1String("127.0.0.1");
}

bool hasHostPart(const QString& database) {
    // For example, "dbsrv:/data/h.fdb" has its colon at 5 and carries a host, while
    // "D:\HTRB\h.fdb" has it at 1 and does not; a name without a colon gives -1 and no host.
    const int colon = database.indexOf(':');
    return colon > 1; // "C:\..." is a drive, not a host
}

QString errorText(const fb::Error& e) {
    // The server text's line breaks become "<br>" so the whole text shows as one message, and the
    // SQL error text follows after one more break.
    QString server = e.serverText();
    server.replace('\n', QStringLiteral("<br>"));
    return server + "<br>" + e.sqlText();
}

QString procedureCall(const QString& name, int params) {
    // For example, name "P" with 3 params gives "EXECUTE PROCEDURE P ?, ?, ?", one positional
    // placeholder per parameter.
    QString sql = QStringLiteral("EXECUTE PROCEDURE %1 ?").arg(name);
    for (int i = 1; i < params; ++i)
        sql += QStringLiteral(", ?");
    return sql;
}

} // namespace

QString OrderListQuery() {
    return orderListQuery();
}
namespace {
QString& orderListStrand() {
    static QString strand;
    return strand;
}
} // namespace
QString OrderListStrand() {
    return orderListStrand();
}
void SetOrderListStrand(const QString& strand) {
    orderListStrand() = strand;
}
void SetOrderListQuery(const QString& sql) {
    // Longer texts are cut to kOrderListQueryLength characters.
    orderListQuery() = sql.left(kOrderListQueryLength);
}

QStringList ClientLibraryCandidates(const QString& datapath) {
#ifdef Q_OS_WIN
    const QString drive = datapath.left(2);
    return {drive + "\\windows\\system32\\fbclient.dll", drive + "\\userdata\\firebird\\bin\\fbclient.dll",
            drive + "\\firebird\\bin\\fbclient.dll"};
#else
    Q_UNUSED(datapath);
    QStringList out;
    for (const QFileInfo& d :
         QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (d.fileName().endsWith(QLatin1String("-linux-gnu"))) out << d.filePath() + "/libfbclient.so.2";
    out << QStringLiteral("/usr/lib/libfbclient.so.2")
        << QStringLiteral("/opt/firebird/lib/libfbclient.so.2");
    return out;
#endif
}

QString AuxiliaryDatabase(const QString& serverName, const QString& dbHost) {
    // For example, server name "D:\HTRB\HTRB_519.fdb" with host "dbsrv" gives
    // "dbsrv:D:\HTRB\HTRB_519.fdb"; a name that already carries a host, or a local host, leaves
    // the name unchanged.
    if (hasHostPart(serverName) || isThisMachine(dbHost)) return serverName;
    return dbHost.trimmed() + ':' + serverName;
}

// ---------------------------------------------------------------------------------------------
TDMhtrb::TDMhtrb()
    : Tahtrb_(db_), TaAuftraege_(db_), TaMessdaten_(db_, fb::TxMode::ReadOnly),
      auftraege_(std::make_unique<OrderDataset>(db_, TaAuftraege_)),
      messdaten_(std::make_unique<MeasurementDataset>(db_, TaMessdaten_)) {
    // Every change of the orders dataset recomputes the blocking voltages, and every post or
    // delete commits the orders transaction.
    auftraege_->onDataChange = [this] { DSAuftraegeDataChange(); };
    auftraege_->onAfterPost = [this] { AuftraegeAfterPost(); };
    // The windows' own reads and writes through the datasets take part in noticing a lost
    // attachment and in attaching again.
    for (DatabaseAccess* access :
         {static_cast<DatabaseAccess*>(auftraege_.get()), static_cast<DatabaseAccess*>(messdaten_.get())}) {
        access->beforeAccess = [this] { ensureAttached(); };
        access->onFailure = [this](const fb::Error& e) {
            if (e.connectionLost()) attachmentLost(errorText(e));
        };
    }
}

TDMhtrb::~TDMhtrb() = default;

void TDMhtrb::readSettings() {
    const qz::Paths& p = qz::paths();
    // Settings and parameters are rebuilt from scratch, so nothing from an earlier start carries
    // over.
    settings_ = {};
    settings_.serverName =
        qz::IniReadString("HTRB_DB", "server name", qz::JoinPath(p.Datapath, "HTRB_519.fdb"));
    settings_.dbHost = qz::IniReadExpanded("Path", "DB_HOST", "localhost");
    for (const QString& candidate : ClientLibraryCandidates(p.Datapath))
        if (QFileInfo::exists(candidate)) {
            settings_.library = candidate;
            break;
        }
    // The configured "Library Name" is read only when no candidate exists, and it may itself be
    // empty.
    if (settings_.library.isEmpty()) {
        settings_.libraryName = qz::IniReadString("HTRB_DB", "Library Name", "");
        settings_.library = settings_.libraryName;
    }
    params_ = {};
    params_.database = settings_.serverName;
    params_.user = QStringLiteral("SYSDBA");
    // A setting like any other; it never goes into a log line or a message.
    params_.password = qz::IniReadSecret("HTRB_DB", "Password", kDefaultPassword);
    params_.charset = QStringLiteral("WIN1252");
    params_.library = settings_.library;
}

namespace {

// A script may set a password: it reaches neither the message nor the log, also where the server
// quotes it in its error text.
QString withoutSecrets(QString text, const QString& statement) {
    static const QRegularExpression secret(QStringLiteral("PASSWORD\\s*'([^']*)'"),
                                           QRegularExpression::CaseInsensitiveOption);
    // For example, a statement with PASSWORD 'x1' turns every occurrence of x1 in the text into
    // "***"; an empty quoted password masks nothing.
    for (auto it = secret.globalMatch(statement); it.hasNext();) {
        const QString value = it.next().captured(1);
        if (!value.isEmpty()) text.replace(value, QStringLiteral("***"));
    }
    return text;
}

// The technician learns at once that the schema did not change, and where the script went.
void reportFailedScript(const UpdateRun& run) {
    const QString name = QFileInfo(run.file).fileName();
    QString text = QStringLiteral("Datenbank-Update %1 fehlgeschlagen:<br>%2").arg(name, run.error);
    if (!run.statement.isEmpty())
        text += QStringLiteral("<br>Anweisung: ") + run.statement.simplified().left(200);
    text = withoutSecrets(text, run.statement);
    text += run.archive.isEmpty() ? QStringLiteral("<br>Die Datei %1 bleibt liegen.").arg(run.file)
                                  : QStringLiteral("<br>Abgelegt als %1").arg(run.archive);
    qz::LogText("DB", QString(text).replace(QStringLiteral("<br>"), QStringLiteral(" ")));
    qz::ShowError(text, 0, true);
}

// A database the programs cannot update still serves what it holds; the features that need the
// update stay without their table until an administrator runs it (the message names it).
void applyShippedUpdates(fb::Connection& db) {
    QString failure;
    try {
        const schema::UpdatesResult result = schema::ApplyUpdates(db);
        // Updates applied before a failing one are logged as applied.
        for (const QString& name : result.applied)
            qz::LogText("DB", QStringLiteral("Datenbank-Update %1 eingespielt").arg(name));
        if (!result.ok())
            failure = QStringLiteral("Datenbank-Update %1 fehlgeschlagen:<br>%2<br>Anweisung: %3")
                          .arg(result.failed, result.error, result.statement.simplified().left(200));
    } catch (const fb::Error& e) {
        failure = QStringLiteral("Datenbank-Updates nicht lesbar:<br>") + e.serverText();
    }
    if (failure.isEmpty()) return;
    qz::LogText("DB", QString(failure).replace(QStringLiteral("<br>"), QStringLiteral(" ")));
    qz::ShowError(failure, 0, true);
}

} // namespace

void TDMhtrb::DataModuleCreate() {
    // The configuration is closed and any earlier attachment is dropped before the settings are
    // read again.
    qz::IniClose();
    Close();
    readSettings();
    fb::ConnectParams aux = params_;
    aux.database = AuxiliaryDatabase(settings_.serverName, settings_.dbHost);
    // Update scripts run before the module attaches, against the host-qualified database name, and
    // under their own connection parameters.
    for (const UpdateRun& run : RunUpdateScripts(qz::paths().Configpath, aux))
        if (!run.ok) reportFailedScript(run);
    computing_ = false;
    auftraege_->setSelectSql(OrderListQuery());
    auftraege_->clearSelectParams();
    if (!OrderListStrand().isEmpty()) auftraege_->setSelectParam(QStringLiteral("STRANG"), OrderListStrand());
    available_ = true;
    writesRefused_ = false;
    lastAttempt_.reset();
    try {
        // A database that is shut down is treated like an unreachable one: its reason is thrown
        // and handled like a failed attach.
        if (!attachOnline()) throw fb::Error(lostReason_);
    } catch (const fb::Error& e) {
        // Without waitForDatabase_, the start fails and the error goes to the caller.
        if (!waitForDatabase_) throw;
        // The program runs without its database and attaches once it is there (CheckConnection).
        open_ = true;
        // The first later reattach sees this flag and runs completeCreation.
        creationPending_ = true;
        lostReason_ = errorText(e);
        // With the attempt time set now, ensureAttached waits a full reconnectPause_ before trying
        // again.
        lastAttempt_ = std::chrono::steady_clock::now();
        available_ = false;
        qz::ShowError(
            QStringLiteral("Datenbank beim Start nicht erreichbar: %1<br>%2<br>Das Programm wartet auf "
                           "die Datenbank, neuer Versuch alle %3 s.")
                .arg(settings_.serverName, lostReason_)
                .arg(std::chrono::duration_cast<std::chrono::seconds>(reconnectPause_).count()),
            0, true);
        qz::LogText("DB", "Datenbank beim Start nicht erreichbar: " + e.serverText());
        if (onAvailabilityChanged) onAvailabilityChanged(false);
        return;
    }
    open_ = true;
    completeCreation();
}

// What the creation does once attached, also when the first attachment came late.
void TDMhtrb::completeCreation() {
    // Shipped schema updates run before the datasets open; the measurement dataset is opened for
    // order key 0.
    applyShippedUpdates(db_);
    auftraege_->open();
    messdaten_->setAuftragkey(0);
    messdaten_->open();
    creationPending_ = false;
}

// A database an administrator shut down still lets the owner attach (once, for a single or full
// shutdown): the program leaves it at once, so it never holds the attachment the administrator
// needs, and waits as during an outage.
bool TDMhtrb::attachOnline() {
    db_.attach(params_);
    int mode = 0;
    try {
        fb::Statement st(db_);
        // In Firebird, MON$SHUTDOWN_MODE 0 means online; any other value is a shutdown mode.
        st.prepare(Tahtrb_, "SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE");
        st.execute(Tahtrb_);
        mode = int(st.asInt(0));
        Tahtrb_.commit();
    } catch (const fb::Error&) {
        rollbackQuietly(); // a server that cannot tell: taken as online
    }
    if (mode == 0) return true;
    releaseStatementsAndTransactions();
    db_.detach();
    lostReason_ = QStringLiteral("Die Datenbank ist heruntergefahren (Wartung)");
    return false;
}

// Prepared statements and open transactions belong to the attachment: they go before it does.
void TDMhtrb::releaseStatementsAndTransactions() {
    // The three cached statements are prepared again on demand by insProcedure, insert and
    // UpdateOrderRun; rollback errors are ignored.
    insMessdaten_.reset();
    updAuftrag_.reset();
    findRecord_.reset();
    for (fb::Transaction* tx : {&Tahtrb_, &TaAuftraege_, &TaMessdaten_})
        try {
            tx->rollback();
        } catch (const fb::Error&) {
        }
}

void TDMhtrb::Close() {
    // Once open_ is false, ensureAttached and reattach no longer try to attach.
    open_ = false;
    auftraege_->close();
    messdaten_->close();
    releaseStatementsAndTransactions();
    if (db_.connected()) db_.detach();
}

// The transaction of a failed call is given up; a failing rollback has nothing left to tell.
void TDMhtrb::rollbackQuietly() {
    try {
        Tahtrb_.rollback();
    } catch (const fb::Error&) {
    }
}

// body may run twice: after a lost attachment, a reattach and a second run follow, and the first
// run's transaction was rolled back. For example, a lost link with a server that is back at once
// gives Ok after one log line; if the server stays away, the caller gets Unavailable and one
// message. An error with the attachment intact gives Failed and keeps the attachment.
DbResult TDMhtrb::call(const std::function<void()>& body, Access access) {
    if (!ensureAttached()) return {DbStatus::Unavailable, lostReason_};
    ++calls_;
    for (bool first = true;; first = false) {
        try {
            body();
            // After a refusal of writes, only a write that works clears the flag and ends the
            // outage.
            if (access == Access::Write && writesRefused_) {
                writesRefused_ = false;
                setAvailable(true);
            }
            return {};
        } catch (const fb::Error& e) {
            rollbackQuietly();
            if (e.databaseRefusesWrites()) {
                // Like an outage: nothing written, one message, tried again after the pause. The
                // attachment goes, so an administrator can take the database to repair it.
                writesRefused_ = true;
                dropAttachment(errorText(e));
                setAvailable(false);
                return {DbStatus::Unavailable, errorText(e)};
            }
            if (!e.connectionLost()) return {DbStatus::Failed, errorText(e)};
            dropAttachment(errorText(e));
            // Once at once: after a short drop (a restarted server) the call goes through unnoticed.
            if (first && reattach()) {
                qz::LogText("DB",
                            QStringLiteral("Verbindung zur Datenbank erneuert nach: ") + e.serverText());
                continue;
            }
            setAvailable(false);
            return {DbStatus::Unavailable, errorText(e)};
        }
    }
}

bool TDMhtrb::ensureAttached() {
    // For example, with a pause of 10 s, a call 3 s after a failed attempt returns false at once
    // without contacting the server.
    if (db_.connected()) return true;
    if (!open_) {
        lostReason_ = QStringLiteral("Datenbank nicht verbunden");
        return false;
    }
    if (lastAttempt_ && std::chrono::steady_clock::now() - *lastAttempt_ < reconnectPause_) return false;
    return reattach();
}

bool TDMhtrb::reattach() {
    if (!open_) return false;
    // The attempt time is set before trying, so a failure also starts a new pause.
    lastAttempt_ = std::chrono::steady_clock::now();
    try {
        if (!attachOnline()) return false;
        if (creationPending_) completeCreation();
    } catch (const fb::Error& e) {
        lostReason_ = errorText(e);
        // A half-made attachment, such as one where completeCreation failed, is abandoned together
        // with its statements.
        if (db_.connected()) {
            releaseStatementsAndTransactions();
            db_.abandon();
        }
        return false;
    }
    // After a refusal of writes only a write that works ends the outage.
    if (!writesRefused_) setAvailable(true);
    return true;
}

void TDMhtrb::attachmentLost(const QString& reason) {
    dropAttachment(reason);
    setAvailable(false);
}

void TDMhtrb::dropAttachment(const QString& reason) {
    // A second call finds nothing connected, so the first reason and the first attempt time stay.
    if (!db_.connected()) return;
    // Statements and transactions belong to the dead attachment: give them up before it.
    releaseStatementsAndTransactions();
    db_.abandon();
    lostReason_ = reason;
    lastAttempt_ = std::chrono::steady_clock::now();
}

void TDMhtrb::setAvailable(bool available) {
    // Only a change sends a message, so repeated failures during one outage stay silent.
    if (available == available_) return;
    available_ = available;
    if (available) {
        qz::LogText("DB", QStringLiteral("Datenbank wieder verbunden"));
        qz::ShowInfo(QStringLiteral("Datenbank wieder verbunden"));
    } else {
        // One message per outage; the calls meanwhile say Unavailable to their callers.
        qz::ShowError((writesRefused_
                           ? QStringLiteral("Datenbank nimmt keine Daten an, neuer Versuch alle %1 s:<br>%2")
                           : QStringLiteral("Datenbank nicht erreichbar, neuer Versuch alle %1 s:<br>%2"))
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(reconnectPause_).count())
                          .arg(lostReason_));
    }
    if (onAvailabilityChanged) onAvailabilityChanged(available);
}

bool TDMhtrb::CheckConnection() {
    // A seemingly connected attachment is pinged. A failed ping drops it and sets the attempt
    // time, so ensureAttached then returns false until the pause has passed.
    if (db_.connected() && !db_.ping()) attachmentLost(QStringLiteral("Verbindung zur Datenbank verloren"));
    return ensureAttached();
}

fb::Connection& TDMhtrb::htrbDB() {
    // The connection is returned whether or not it is attached; callers check it themselves.
    CheckConnection();
    return db_;
}

// ---------------------------------------------------------------------------------------------
void TDMhtrb::DSAuftraegeDataChange() {
    // computing_ blocks re-entry, because the setValue calls below raise changed() again.
    if (!computing_) ComputeBlockingVoltages();
}

void TDMhtrb::AuftraegeAfterPost() {
    try {
        // A plain commit: the dataset holds its rows itself, so there is no cursor context to
        // retain, and no transaction stays open to hold back the other programs' garbage.
        TaAuftraege_.commit();
        // DeleteOrder reads this flag to learn whether its removal was committed.
        postCommitted_ = true;
    } catch (const fb::Error& e) {
        postCommitted_ = false;
        qz::ShowError("Satz konnte nicht eingefügt werden");
        try {
            TaAuftraege_.rollback();
        } catch (const fb::Error&) {
        }
        if (e.connectionLost()) attachmentLost(errorText(e));
    }
}

void TDMhtrb::ComputeBlockingVoltages() {
    // For example, PROZ_AUFDRUCK_POS 80 and U_AUFDRUCK_POS 200 give U_S_POS 160. Outside Edit or
    // Insert nothing is set, and an fb::Error from a missing column is swallowed.
    computing_ = true;
    try {
        OrderDataset& a = *auftraege_;
        if (a.state() == OrderDataset::State::Edit || a.state() == OrderDataset::State::Insert) {
            a.setValue("U_S_POS",
                       a.value("PROZ_AUFDRUCK_POS").toDouble() / 100 * a.value("U_AUFDRUCK_POS").toDouble());
            a.setValue("U_S_NEG",
                       a.value("PROZ_AUFDRUCK_NEG").toDouble() / 100 * a.value("U_AUFDRUCK_NEG").toDouble());
        }
    } catch (const fb::Error&) {
    }
    computing_ = false;
}

void ComputeHeaderVoltages(TAuftragskopf& h) {
    // Uses the same formula as ComputeBlockingVoltages, on a header that is not bound to the
    // dataset.
    h.U_S_POS = h.U_AUFDRUCK_POS * h.PROZ_AUFDRUCK_POS / 100;
    h.U_S_NEG = h.U_AUFDRUCK_NEG * h.PROZ_AUFDRUCK_NEG / 100;
}

// ---------------------------------------------------------------------------------------------
void ReadOrderRow(TAuftragskopf& h, const std::function<QVariant(const QString& column)>& value) {
    // A column the source lacks gives a null QVariant, which reads as empty text or 0.
    for (const OrderField& f : OrderFields()) {
        const QVariant v = value(f.column);
        const bool positionFlag =
            f.kind == OrderKind::Flag && std::holds_alternative<OrderPosMember>(f.member);
        switch (f.kind) {
        case OrderKind::Text:
            SetOrderText(h, f, v.toString());
            break;
        case OrderKind::Status:
            h.Status = OrderStatusOfText(v.toString());
            break;
        default:
            SetOrderNumber(h, f, positionFlag ? (qz::IsTrueWord(v.toString()) ? 1 : 0) : v.toDouble());
            break;
        }
    }
}

void TDMhtrb::ReadOrderHeader(TAuftragskopf& h) const {
    ReadOrderRow(h, [this](const QString& column) { return auftraege_->value(column); });
}

DbResult TDMhtrb::findOrder(const QString& column, const QVariant& value, TAuftragskopf& h) {
    OrderDataset& a = *auftraege_;
    // The value is compared as a value, never spliced into statement text.
    a.setFilter(column, value);
    a.setFiltered(true);
    bool found = false;
    // The lookup runs inside call(), so a lost attachment is retried like any other call.
    DbResult result = call([&] {
        a.refresh();
        found = a.rowCount() > 0;
        if (found) ReadOrderHeader(h);
    });
    // The filter goes off even when the call failed, and the cursor moves back to the found order
    // in the full list.
    a.setFiltered(false);
    if (a.isOpen() && found) a.locate("AUFTRAGKEY", h.AUFTRAGKEY);
    if (result.status == DbStatus::Failed) qz::ShowError(result.error);
    if (result.ok() && !found) result.status = DbStatus::NotFound;
    return result;
}

DbResult TDMhtrb::FindOrderByNumber(const QString& number, TAuftragskopf& h) {
    return findOrder("MESSNR", number, h);
}

DbResult TDMhtrb::FindOrderByKey(int key, TAuftragskopf& h) {
    return findOrder("AUFTRAGKEY", key, h);
}

DbResult TDMhtrb::ReadOrder(int key, TAuftragskopf& h) {
    bool found = false;
    TAuftragskopf read;
    // h changes only when the call worked and a row was found; on NotFound or a failure it keeps
    // what it held.
    DbResult result = call([&] {
        fb::Statement st(db_);
        st.prepare(Tahtrb_, "SELECT * FROM AUFTRAEGE WHERE AUFTRAGKEY = :AUFTRAGKEY");
        st.setInt("AUFTRAGKEY", key);
        st.open(Tahtrb_);
        found = st.fetch();
        if (found)
            ReadOrderRow(read, [&st](const QString& column) {
                const int col = st.columnIndex(column);
                return col < 0 ? QVariant() : st.asVariant(col);
            });
        st.close();
        Tahtrb_.commit();
    });
    if (result.ok() && !found) result.status = DbStatus::NotFound;
    if (result.ok()) h = read;
    return result;
}

// ---------------------------------------------------------------------------------------------
fb::Statement& TDMhtrb::insProcedure() {
    // Prepared once per attachment and reused for every record until
    // releaseStatementsAndTransactions drops it.
    if (!insMessdaten_) {
        auto st = std::make_unique<fb::Statement>(db_);
        st->prepare(Tahtrb_, procedureCall("INS_MESSDATENSATZ", kMessFieldCount));
        insMessdaten_ = std::move(st);
    }
    return *insMessdaten_;
}

namespace {

void bindRecord(fb::Statement& st, const TMessdaten& record) {
    // Values are bound by position in MessFields order, after AsStored, so they are the values a
    // dump file of the same record would hold.
    const TMessdaten r = AsStored(record);
    const auto fields = MessFields();
    for (int i = 0; i < kMessFieldCount; ++i) {
        const MessField& f = fields[i];
        switch (f.kind) {
        case MessKind::Text:
            st.setText(i, MessText(r, f));
            break;
        case MessKind::DateTime:
            st.setDateTime(i, MessNumber(r, f));
            break;
        case MessKind::Integer:
        case MessKind::Flag:
            st.setInt(i, qint64(MessNumber(r, f)));
            break;
        case MessKind::Float:
            st.setDouble(i, MessNumber(r, f));
            break;
        }
    }
}

} // namespace

StoreResult TDMhtrb::insert(const TMessdaten& r, bool replace) {
    bool stored = false;
    const DbResult result = call(
        [&] {
            // With replace false, a count by order key and record number comes first; an existing
            // record ends the call with a commit, nothing inserted, and stored still false.
            if (!replace) {
                if (!findRecord_) {
                    auto st = std::make_unique<fb::Statement>(db_);
                    // The key as INTEGER: a key beyond the column's range simply finds nothing.
                    st->prepare(Tahtrb_,
                                "SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = CAST(:AUFTRAGKEY AS "
                                "INTEGER) AND SATZNR = :SATZNR");
                    findRecord_ = std::move(st);
                }
                findRecord_->setInt("AUFTRAGKEY", r.AUFTRAGKEY);
                findRecord_->setInt("SATZNR", r.SATZNR);
                findRecord_->execute(Tahtrb_);
                if (findRecord_->asInt(0) > 0) {
                    Tahtrb_.commit();
                    return;
                }
            }
            fb::Statement& st = insProcedure();
            // A value that cannot be bound refuses the record: the statement never runs with the
            // values left from the record before.
            bindRecord(st, r);
            st.execute(Tahtrb_);
            Tahtrb_.commit();
            stored = true;
        },
        Access::Write);
    switch (result.status) {
    case DbStatus::Ok:
    // call() never returns NotFound here; both cases mean the call worked, and stored tells Stored
    // from AlreadyStored.
    case DbStatus::NotFound:
        return {stored ? StoreStatus::Stored : StoreStatus::AlreadyStored, {}, {}};
    case DbStatus::Unavailable:
        return {StoreStatus::Unavailable, result.error, {}};
    case DbStatus::Failed:
        break;
    }
    return {StoreStatus::Failed, result.error, {}};
}

StoreResult TDMhtrb::StoreRecord(const TMessdaten& r, TAuftragskopf& h, bool force) {
    // For example, a count of 41 and SATZNR 42 with a real date is wanted, while SATZNR 41 or a
    // zero order key is refused unless force is set.
    const bool wanted = h.AUFTRAGKEY != 0 && r.SATZNR != 0 && r.SATZNR > h.ANZAHLDATENSAETZE &&
                        YearOfNumber(r.ZEITPUNKT) != qz::NoDate().year();
    if (!force && !wanted) return {StoreStatus::NotStoredByRule, {}, {}};
    // An unforced store inserts without looking first; a forced one checks and leaves an existing
    // record as it is.
    StoreResult result = insert(r, !force);
    // The header's count only rises; a store below it leaves the count unchanged.
    if (result.inDatabase() && r.SATZNR >= h.ANZAHLDATENSAETZE) h.ANZAHLDATENSAETZE = r.SATZNR;
    if (result.status == StoreStatus::Failed) {
        qz::ShowError(result.error);
        qz::LogText("DB",
                    QStringLiteral("Datensatz %1 von Auftrag %2 nicht gespeichert: %3")
                        .arg(r.SATZNR)
                        .arg(r.AUFTRAGKEY)
                        .arg(QString(result.error).replace(QStringLiteral("<br>"), QStringLiteral(" "))));
        // The dump holds what was handed to the procedure, so the back-fill stores exactly that.
        const QString file = DumpFileName(qz::paths().Temppath, r.AUFTRAGKEY, r.SATZNR);
        if (WriteDumpFile(file, AsStored(r)))
            result.dumpFile = file;
        else
            qz::LogText("DB", "Datei nicht schreibbar: " + file);
    }
    return result;
}

StoreResult TDMhtrb::BackfillRecord(const TMessdaten& r) {
    // It looks first, so a dump of a record that is already stored ends as AlreadyStored and not
    // as a duplicate insert.
    return insert(r, false);
}

DbResult TDMhtrb::UpdateOrderRun(const TAuftragskopf& h) {
    // An order key of 0 returns Ok without touching the database.
    if (h.AUFTRAGKEY == 0) return {};
    const DbResult result = call(
        [&] {
            if (!updAuftrag_) {
                auto st = std::make_unique<fb::Statement>(db_);
                // The run state only: operator, strand and the rest belong to whoever edits the order,
                // also while it runs.
                st->prepare(Tahtrb_, "UPDATE AUFTRAEGE SET DATUM = CAST(:DATUM AS DATE), "
                                     "ANZAHLDATENSAETZE = :ANZAHLDATENSAETZE, RESTLAUFZEIT = :RESTLAUFZEIT, "
                                     "STATUS = NULLIF(:STATUS, '') WHERE AUFTRAGKEY = :AUFTRAGKEY");
                updAuftrag_ = std::move(st);
            }
            fb::Statement& st = *updAuftrag_;
            st.setInt("AUFTRAGKEY", h.AUFTRAGKEY);
            st.setDateTime("DATUM", h.DATUM);
            st.setInt("AnzahlDatensaetze", h.ANZAHLDATENSAETZE);
            st.setDouble("Restlaufzeit", h.RESTLAUFZEIT);
            st.setText("Status", StatusText(h.Status));
            st.execute(Tahtrb_);
            Tahtrb_.commit();
        },
        Access::Write);
    if (result.status == DbStatus::Failed) qz::ShowError(result.error);
    return result;
}

namespace {

struct RunState {
    int count = 0;
    OrderStatus status = OrderStatus::Created;
    double datum = 0;
};

RunState advanced(RunState stored, const OrderRunProgress& progress) {
    // For example, stored count 50 and highestRecord 48 stay at 50; the status only moves to a
    // higher enum value, and a given start date replaces the stored one.
    stored.count = std::max(stored.count, progress.highestRecord);
    if (progress.status && *progress.status > stored.status) stored.status = *progress.status;
    if (progress.startDate) stored.datum = *progress.startDate;
    return stored;
}

} // namespace

DbResult TDMhtrb::AdvanceOrderRun(int key, const OrderRunProgress& progress) {
    if (key == 0) return {};
    bool found = false;
    DbResult result = call(
        [&] {
            for (int attempt = 1;; ++attempt) {
                try {
                    fb::Statement read(db_);
                    read.prepare(Tahtrb_, "SELECT ANZAHLDATENSAETZE, STATUS, DATUM FROM AUFTRAEGE "
                                          "WHERE AUFTRAGKEY = :AUFTRAGKEY WITH LOCK");
                    read.setInt("AUFTRAGKEY", key);
                    read.open(Tahtrb_);
                    found = read.fetch();
                    if (!found) {
                        read.close();
                        Tahtrb_.commit();
                        return;
                    }
                    const RunState stored{int(read.asInt(0)), OrderStatusOfText(read.asText(1)),
                                          read.asDateTime(2)};
                    read.close();
                    const RunState next = advanced(stored, progress);
                    fb::Statement write(db_);
                    write.prepare(
                        Tahtrb_,
                        "UPDATE AUFTRAEGE SET ANZAHLDATENSAETZE = :ANZAHLDATENSAETZE, "
                        "STATUS = :STATUS, DATUM = CAST(:DATUM AS DATE) WHERE AUFTRAGKEY = :AUFTRAGKEY");
                    write.setInt("ANZAHLDATENSAETZE", next.count);
                    // An unknown stored text stays as it is unless the status moves on.
                    write.setText("STATUS",
                                  next.status == stored.status ? read.asText(1) : StatusText(next.status));
                    // A start date of 0 is written as NULL.
                    if (next.datum == 0)
                        write.setNull("DATUM");
                    else
                        write.setDateTime("DATUM", next.datum);
                    write.setInt("AUFTRAGKEY", key);
                    write.execute(Tahtrb_);
                    Tahtrb_.commit();
                    return;
                } catch (const fb::Error& e) {
                    // Another program wrote the row first: read it again in a new transaction.
                    if (!e.updateConflict() || attempt == 3) throw;
                    // Three attempts in all: a third conflict reaches call(), which reports
                    // Failed.
                    rollbackQuietly();
                }
            }
        },
        Access::Write);
    if (result.ok() && !found) result.status = DbStatus::NotFound;
    return result;
}

DbResult TDMhtrb::DeleteOrder() {
    OrderDataset& a = *auftraege_;
    const QVariant key = a.value("AUFTRAGKEY");
    // This works only in Browse with a current row that has a key. It does not go through call(),
    // so there is no retry.
    if (a.state() != OrderDataset::State::Browse || a.recNo() < 0 || key.isNull())
        return {DbStatus::NotFound, {}};
    if (!ensureAttached()) return {DbStatus::Unavailable, lostReason_};
    ++calls_;
    try {
        // The records first, in the orders dataset's transaction; the order's delete commits both.
        fb::Statement st(db_);
        st.prepare(TaAuftraege_, "delete from Messdaten where Auftragkey = CAST(:Auftragkey AS INTEGER)");
        st.setValue("Auftragkey", key);
        st.execute(TaAuftraege_);
        // removeCurrent deletes the order in the same transaction; its onAfterPost commits both
        // deletes and sets postCommitted_.
        a.removeCurrent();
    } catch (const fb::Error& e) {
        try {
            TaAuftraege_.rollback();
        } catch (const fb::Error&) {
        }
        if (e.connectionLost()) {
            attachmentLost(errorText(e));
            return {DbStatus::Unavailable, errorText(e)};
        }
        qz::ShowError(errorText(e));
        return {DbStatus::Failed, errorText(e)};
    }
    if (postCommitted_) return {};
    // Rolled back: the row is still in the database, so the dataset shows it again.
    try {
        a.refresh();
    } catch (const fb::Error&) {
    }
    return {DbStatus::Failed, QStringLiteral("Satz konnte nicht eingefügt werden")};
}

bool TDMhtrb::TestNumberExists(const QString& number, int key) {
    bool exists = false;
    // The number is compared without letter case and the order with the given key is left out; a
    // failed or unavailable call gives false.
    const DbResult result = call([&] {
        fb::Statement st(db_);
        // Both values as parameters: a test number may contain quotes.
        st.prepare(Tahtrb_, "SELECT count(messnr) FROM AUFTRAEGE where (upper(Messnr) = :MESSNR)  and "
                            "(Auftragkey<>:AUFTRAGKEY)");
        st.setText("MESSNR", number.toUpper());
        st.setInt("AUFTRAGKEY", key);
        st.execute(Tahtrb_);
        exists = st.asInt(0) > 0;
        Tahtrb_.commit();
    });
    if (result.status == DbStatus::Failed) qz::ShowError(result.error);
    return exists;
}

// ---------------------------------------------------------------------------------------------
namespace {

struct NewOrderDefault {
    const char* column;
    const char* key; // configuration key in section "Default"
    double value;
};

// Numeric columns of a new order with their built-in defaults, in the order they are filled.
const NewOrderDefault kNumericDefaults[] = {
    {"DAUER_GESAMT_STD", "DAUER_GESAMT_STD", 1000},
    {"SPEICHERFREQ_GESAMT_MIN", "SPEICHERFREQ_GESAMT_MIN", 1},
    {"DAUER_1_STD", "DAUER_1_STD", 1},
    {"SPEICHERFREQ_1_MIN", "SPEICHERFREQ_1_MIN", 1},
    {"RESTLAUFZEIT", "RESTLAUFZEIT", -1},
    {"U_AUFDRUCK_POS", "U_AUFDRUCK_POS", 200},
    {"U_AUFDRUCK_NEG", "U_AUFDRUCK_NEG", 200},
    {"PROZ_AUFDRUCK_POS", "PROZ_AUFDRUCK_POS", 100},
    {"PROZ_AUFDRUCK_NEG", "PROZ_AUFDRUCK_NEG", 100},
    {"U_S_POS", "U_S_POS", 200},
    {"U_S_NEG", "U_S_NEG", 200},
    {"I_MAX_POS", "I_MAX_POS", 3},
    {"I_MAX_NEG", "I_MAX_NEG", 3},
    {"I_SUM_MAX_POS", "I_SUM_MAX_POS", 10},
    {"I_SUM_MAX_NEG", "I_SUM_MAX_NEG", 10},
    {"U_GATE", "U_GATE", 2.5},
    {"I_GATE_MAX_POS", "I_GATE_MAX_POS", 1},
    {"I_GATE_MAX_NEG", "I_GATE_MAX_NEG", 1},
    {"WARTEN_BIS_TEMP", "WARTEN_BIS_TEMP", 1},
    {"VORLAUF_TEMP", "VORLAUF_TEMP", 50},
    {"ABSCHALTEN_JEDEC", "ABSCHALTEN_JEDEC", 1},
    {"JEDEC_TEMP", "JEDEC_TEMP", 55},
    {"ABBRUCH_DELTAT", "ABBRUCH_DELTAT", 0},
    {"DELTAT", "DELTAT", 0},
    {"REGLN_MIT_LUEFTER", "REGLN_MIT_LUEFTER", 1},
    {"KUEHLEN_BEI_ENDE", "KUEHLEN_BEI_ENDE", 1},
    {"REGELMODUS", "REGELMODUS", 0},
    {"T_CASE", "T_CASE", 125},
    {"T_JUNCTION", "T_JUNCTION", 125},
    {"T_DIODE", "T_DIODE", 125},
    {"EINREGELBETRIEB", "EINREGELBETRIEB", 0},
    {"EINREGELDAUER", "EINREGELDAUER", 0},
    {"T_REGELDIFF_MAX", "T_REGELDIFF_MAX", 5},
    {"TREND_BEACHTEN", "TREND_BEACHTEN", 0},
    {"TREND_MAX", "TREND_MAX", 0},
    {"TREND_FAKTOR", "TREND_FAKTOR", 0},
    {"TREND_HYSTERESE", "TREND_HYSTERESE", 0},
    {"TREND_INTERVALL", "TREND_INTERVALL", 0},
    {"PID_P", "PID_P", 2},
    {"PID_I", "PID_I", 60},
    {"PID_D", "PID_D", 20},
    {"TEMP_IN_STUFEN", "TEMP_IN_STUFEN", 0},
    {"RAMPE_VOLT_PRO_SEC", "RAMPE_VOLT_PRO_SEC", 10},
    {"SPANNUNGS_RAMPE", "SPANNUNGS_RAMPE", 0},
};

// Built-in values go to the configuration as text: whole numbers without decimals, others with
// four, with the decimal comma.
QString defaultText(double v) {
    // For example, 1000 gives "1000" and 2.5 gives "2,5000".
    if (v == double(qint64(v))) return QString::number(qint64(v));
    return QString::number(v, 'f', 4).replace('.', ',');
}

double readDefaultNumber(const QString& key, double builtIn) {
    double v = 0;
    // A configured text that does not parse falls back to the built-in value.
    return qz::TryParseFloat(qz::IniReadString("Default", key, defaultText(builtIn)), v) ? v : builtIn;
}

} // namespace

// Needs the orders dataset in Insert or Edit state: otherwise the first setValue throws and
// nothing is filled. Only empty or NULL fields get defaults, except MESSNR, DATUM, STATUS,
// ANZAHLDATENSAETZE and the P and M columns, which are always set.
void TDMhtrb::InitNewOrder() {
    OrderDataset& a = *auftraege_;
    auto empty = [&](const char* column) {
        return a.value(column).isNull() || a.value(column).toString().isEmpty();
    };
    auto fillText = [&](const char* column, const char* builtIn) {
        if (empty(column)) a.setValue(column, qz::IniReadString("Default", column, builtIn));
    };
    try {
        // A random number below 10000000, zero-padded to 8 digits; for example, 1234567 gives
        // "M01234567".
        a.setValue("MESSNR", "M" + qz::ZeroPad(QRandomGenerator::global()->bounded(10000000), 8));
        fillText("BAUNR", "B0000000");
        fillText("BAUFORM", "Freie Eingabe");
        fillText("TYP", "");
        fillText("BEDIENER", "");
        fillText("STRANG", "");
        a.setValue("DATUM", DateTimeToNumber(QDateTime::currentDateTime()));
        for (const NewOrderDefault& d : kNumericDefaults) {
            if (!empty(d.column)) continue;
            // A negative built-in value means DAUER_GESAMT_STD, which is filled earlier in the
            // table; for example, RESTLAUFZEIT defaults to 1000 when that duration is 1000.
            const double builtIn = d.value < 0 ? a.value("DAUER_GESAMT_STD").toDouble() : d.value;
            a.setValue(d.column, readDefaultNumber(d.key, builtIn));
        }
        if (empty("NACHREGELN_VERZOEGERUNG"))
            a.setValue("NACHREGELN_VERZOEGERUNG", readDefaultNumber("NACHREGELN_VERZOEGERUNG", 0));
        fillText("KOMMENTAR", "");
        a.setValue("STATUS", StatusText(OrderStatus::Created));
        a.setValue("ANZAHLDATENSAETZE", 0);
        for (int k = 1; k <= kPositions; ++k) {
            const QString n = QStringLiteral("N%1").arg(k, 2, 10, QChar('0'));
            // The built-in value of N01, N02, and so on is the position number as text.
            if (empty(n.toLatin1())) a.setValue(n, qz::IniReadString("Default", n, QString::number(k)));
        }
        const struct {
            const char* prefix;
            const char* key;
        } families[] = {{"RTH_", "Rth"}, {"A_", "Koef_A"}, {"B_", "Koef_B"}, {"C_", "Koef_C"}};
        for (const auto& fam : families)
            for (const char* side : {"_POS", "_NEG"})
                for (int k = 1; k <= kPositions; ++k) {
                    // For example, "RTH_03_NEG" is read from key "Rth"; every position and both
                    // sides share one key per family.
                    const QString column = fam.prefix + QStringLiteral("%1").arg(k, 2, 10, QChar('0')) + side;
                    if (empty(column.toLatin1())) a.setValue(column, readDefaultNumber(fam.key, 0));
                }
        for (const char* side : {"P", "M"})
            for (int k = 1; k <= kPositions; ++k)
                a.setValue(side + QStringLiteral("%1").arg(k, 2, 10, QChar('0')), 1);
    } catch (const fb::Error&) {
        // Not in insert state: nothing to fill.
    }
}

} // namespace htrb
