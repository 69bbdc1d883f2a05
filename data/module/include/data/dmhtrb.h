#pragma once
// DMHTRB: the data module every program owns. It holds the connection, the transactions, the
// orders and measurement datasets and the operations on orders and measurement records.
// Database errors of the operations never reach the caller; they are shown and logged.
#include "data/datasets.h"
#include "fb/db.h"
#include "records/auftragskopf.h"
#include "records/messdaten.h"
#include <QString>
#include <memory>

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

class TDMhtrb {
public:
    TDMhtrb();
    ~TDMhtrb();
    TDMhtrb(const TDMhtrb&) = delete;
    TDMhtrb& operator=(const TDMhtrb&) = delete;

    // The creation sequence: configuration, client library, update scripts, connect, open the
    // datasets. Throws fb::Error when connecting or opening fails (the remaining steps are
    // skipped, the datasets stay closed).
    void DataModuleCreate();
    void Close(); // closes the datasets and disconnects (the evaluation program at its end)

    const DbSettings& settings() const { return settings_; }
    fb::Connection& htrbDB() { return db_; }
    OrderDataset& Auftraege() { return *auftraege_; }
    MeasurementDataset& Messdaten() { return *messdaten_; }
    bool DsAuftraganzeigeEnabled = false;

    QString LastDbError;
    bool ComputeGuard = false;

    void ReadOrderHeader(TAuftragskopf& h) const;
    bool FindOrderByNumber(const QString& number, TAuftragskopf& h);
    bool FindOrderByKey(int key, TAuftragskopf& h);
    // True when the record went into the database.
    bool StoreRecord(const TMessdaten& r, TAuftragskopf& h, bool force);
    // INS_MESSDATENSATZ with the record as it is: no store condition, no record count, no message
    // and no dump file (the back-fill of a dump file). False, with LastDbError, when it failed.
    bool InsertRecord(const TMessdaten& r);
    bool UpdateOrderRun(const TAuftragskopf& h);
    void ComputeBlockingVoltages();
    void DeleteOrderRecords(int key);
    bool TestNumberExists(const QString& number, int key);
    void InitNewOrder();

    // Statements sent to the database by the operations (tests check that a guard sends none).
    int statementsExecuted() const { return statements_; }

private:
    void readSettings();
    void DSAuftraegeDataChange();
    void AuftraegeAfterPost();
    void setDbError(const fb::Error& e);
    void rollbackQuietly();
    void failedCall(const fb::Error& e); // LastDbError set, transaction rolled back
    bool findOrder(const QString& column, const QVariant& value, TAuftragskopf& h);
    fb::Statement& insProcedure();

    DbSettings settings_;
    fb::ConnectParams params_;
    fb::Connection db_;
    fb::Transaction Tahtrb_, TaAuftraege_, TaMessdaten_;
    std::unique_ptr<OrderDataset> auftraege_;
    std::unique_ptr<MeasurementDataset> messdaten_;
    std::unique_ptr<fb::Statement> insMessdaten_, updAuftrag_;
    int statements_ = 0;
};

void ComputeHeaderVoltages(TAuftragskopf& h);

} // namespace htrb
