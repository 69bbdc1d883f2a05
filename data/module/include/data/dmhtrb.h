#pragma once
// DMHTRB: the data module every program owns. It holds the connection, the transactions, the
// orders and measurement datasets and the operations on orders and measurement records.
// Every operation tells its caller how it ended; a failure is also shown and logged where the
// operation says so.
#include "data/datasets.h"
#include "data/results.h"
#include "fb/db.h"
#include "records/auftragskopf.h"
#include "records/messdaten.h"
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace htrb {

constexpr int kOrderListQueryLength = 80;
// Select text of the orders dataset; a program may replace it before creating the data module
// (the strand program filters by its strand). Cut to 80 characters.
QString OrderListQuery();
void SetOrderListQuery(const QString& sql);
// Value of the query's :STRANG parameter, bound when the dataset opens, so an identifier from the
// command line never becomes part of the SQL text. Empty: the query has no such parameter.
QString OrderListStrand();
void SetOrderListStrand(const QString& strand);

// Settings the creation reads ("HTRB_DB" and "Path" sections), kept for inspection.
struct DbSettings {
    QString serverName;  // "server name": a file path (embedded engine) or host:path
    QString dbHost;      // "DB_HOST": host of the update-script connection
    QString libraryName; // "Library Name"
    QString library;     // the client library chosen (empty: the system's)
};

// Client libraries looked for before "Library Name": the system library folders and
// /opt/firebird/lib (drive-based folders on Windows).
QStringList ClientLibraryCandidates(const QString& datapath);
// The update-script connection: DB_HOST joins a plain path unless it names this machine, so the
// embedded default needs no server.
QString AuxiliaryDatabase(const QString& serverName, const QString& dbHost);

// The one rule that turns an AUFTRAEGE row into an order record: flags are true only for 1,
// P01 … M09 pass the true-word test of their text, STATUS becomes its index. `value` gives a
// column's value by name (null for NULL or a missing column).
void ReadOrderRow(TAuftragskopf& h, const std::function<QVariant(const QString& column)>& value);

// What a back-fill learnt about an order's run.
struct OrderRunProgress {
    int highestRecord = 0;           // the highest record number stored
    std::optional<double> startDate; // ZEITPUNKT of record 1, when it was stored
    std::optional<OrderStatus> status;
};

class TDMhtrb {
public:
    TDMhtrb();
    ~TDMhtrb();
    TDMhtrb(const TDMhtrb&) = delete;
    TDMhtrb& operator=(const TDMhtrb&) = delete;

    // The creation sequence: configuration, client library, update scripts, connect, open the
    // datasets. Throws fb::Error when connecting or opening fails (the remaining steps are
    // skipped, the datasets stay closed).
    // With setWaitForDatabase(true) a database that cannot be attached at the start (unreachable,
    // shut down) does not throw: the failure is shown once with the engine's text, the module
    // waits as during an outage and completes the creation (shipped updates, datasets) on the
    // first attachment that works.
    void DataModuleCreate();
    void setWaitForDatabase(bool wait) { waitForDatabase_ = wait; }
    void Close(); // closes the datasets and disconnects (the evaluation program at its end)

    // A lost attachment (database shut down, server or network gone) is noticed by the call that
    // meets it; that call attaches again once at once, later calls at most once per pause. While
    // no attachment works, every operation returns Unavailable without writing anything, and the
    // outage is shown once when it begins and once when it ends. A database in a shutdown state is
    // left at once after attaching. A database that refuses every write (read-only, disk full,
    // no rights) is an outage too: the attachment is given up, and the first write that works
    // after attaching again ends it.
    bool databaseAvailable() const { return available_; }
    // Attaches again when the attachment is lost and the pause has passed; true when it works.
    // The strand program calls it while it holds records back.
    bool CheckConnection();
    void setReconnectPause(std::chrono::milliseconds pause) { reconnectPause_ = pause; }
    std::function<void(bool available)> onAvailabilityChanged;

    const DbSettings& settings() const { return settings_; }
    // What the programs attach with (a backup of the same database takes them).
    const fb::ConnectParams& connectParams() const { return params_; }
    // The connection for reads of the program's own; a lost attachment is attached again first.
    fb::Connection& htrbDB();
    OrderDataset& Auftraege() { return *auftraege_; }
    MeasurementDataset& Messdaten() { return *messdaten_; }

    // The current row of the orders dataset.
    void ReadOrderHeader(TAuftragskopf& h) const;
    // Position the orders dataset on the order and fill h from it; h stays as it was when no row
    // matches (NotFound) or the database cannot be read (the error is shown).
    DbResult FindOrderByNumber(const QString& number, TAuftragskopf& h);
    DbResult FindOrderByKey(int key, TAuftragskopf& h);
    // The order row as the database holds it now (not the dataset's copy); h unchanged unless Ok.
    DbResult ReadOrder(int key, TAuftragskopf& h);

    // Live storage (force false): only a record that passes the store condition; an insert that
    // meets a stored record of the same order and number replaces it, so a repeated record is
    // harmless. A back-fill (force true): no store condition, and a stored record is never replaced
    // (AlreadyStored). A stored record raises h.ANZAHLDATENSAETZE to its number. A failed insert
    // shows the server's text and writes the dump file; with no working attachment nothing is
    // written at all (Unavailable).
    StoreResult StoreRecord(const TMessdaten& r, TAuftragskopf& h, bool force);
    // The back-fill of a dump file: the record as it is, never replacing a stored one; no store
    // condition, no record count, no message and no dump file.
    StoreResult BackfillRecord(const TMessdaten& r);
    // Writes the run state of h (DATUM, ANZAHLDATENSAETZE, RESTLAUFZEIT, STATUS) and nothing else.
    // A failure is shown.
    DbResult UpdateOrderRun(const TAuftragskopf& h);
    // The back-fill's update of an order's run state. Reads the row as the database holds it now
    // (locked until the commit, never a window's copy) and only moves it forward: the record count
    // is raised, never lowered; the status changes only to a state further down the table of status
    // texts; DATUM becomes the time stamp of record 1 when the back-fill stored it. Nothing else is
    // written. A failure is not shown (the caller names the file it came from).
    DbResult AdvanceOrderRun(int key, const OrderRunProgress& progress);
    // Deletes the current order of the orders dataset and its measurement records in one
    // transaction: both go, or neither does.
    DbResult DeleteOrder();
    void ComputeBlockingVoltages();
    bool TestNumberExists(const QString& number, int key);
    void InitNewOrder();

    // Operations that went to the database (tests check that a guard sends none).
    int databaseCalls() const { return calls_; }

private:
    void releaseStatementsAndTransactions();
    void readSettings();
    void DSAuftraegeDataChange();
    void AuftraegeAfterPost();
    void rollbackQuietly();
    // Runs one database call in Tahtrb; a failure rolls the transaction back and says how it ended.
    enum class Access { Read, Write };
    DbResult call(const std::function<void()>& body, Access access = Access::Read);
    bool attachOnline(); // attached to a database that is online; false (detached) when shut down
    void completeCreation();
    bool ensureAttached(); // attached, or attached again when the pause has passed
    bool reattach();
    void attachmentLost(const QString& reason); // dropped, and the outage begins
    void dropAttachment(const QString& reason);
    void setAvailable(bool available);
    DbResult findOrder(const QString& column, const QVariant& value, TAuftragskopf& h);
    StoreResult insert(const TMessdaten& r, bool replace);
    fb::Statement& insProcedure();

    DbSettings settings_;
    fb::ConnectParams params_;
    fb::Connection db_;
    fb::Transaction Tahtrb_, TaAuftraege_, TaMessdaten_;
    std::unique_ptr<OrderDataset> auftraege_;
    std::unique_ptr<MeasurementDataset> messdaten_;
    std::unique_ptr<fb::Statement> insMessdaten_, updAuftrag_, findRecord_;
    int calls_ = 0;
    bool postCommitted_ = true; // the last post or delete of the orders dataset was committed
    bool computing_ = false;    // the blocking-voltage computation is changing fields
    bool open_ = false;         // created and not closed: a lost attachment is attached again
    bool available_ = true;
    bool writesRefused_ = false;   // the outage is a database that refuses writes
    bool waitForDatabase_ = false; // the creation waits for a database it cannot attach
    bool creationPending_ = false; // created without attachment: completed on the first one
    QString lostReason_;
    std::chrono::milliseconds reconnectPause_{5000};
    std::optional<std::chrono::steady_clock::time_point> lastAttempt_;
};

void ComputeHeaderVoltages(TAuftragskopf& h);

} // namespace htrb
