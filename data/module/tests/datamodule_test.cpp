/*
 * Tests the data module against a freshly created database. The tests cover reading and finding
 * orders, the rules for storing measurement records, dump files after failed inserts, run-state
 * updates that only move forward, and dataset edits that keep other writers' changes. They also
 * cover deletes, commit failures, connection settings and the dump file format. Each fixture test
 * starts with one order, key 1, inserted through a second connection before the module is created,
 * and checks results through that connection rather than through the module.
 */
#include "data/dmhtrb.h"
#include "data/dump.h"
#include "records/datetime.h"
#include "testenv.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <qzlib/ini.h>
#include <qzlib/log.h>
#include <sys/resource.h>

using namespace htrb;
using namespace htrbtest;

namespace {

// A started installation with a fresh database, a created data module and one order.
class DataModule : public ::testing::Test {
protected:
    // The order exists before DataModuleCreate, so the opened order dataset already holds it; its
    // lower-case STATUS tests that status parsing ignores case.
    void SetUp() override {
        env.createDatabase();
        conn.attach(env.params());
        Exec(conn, "INSERT INTO AUFTRAEGE (MESSNR, STATUS, P01, P02, M01, N01, DAUER_GESAMT_STD) "
                   "VALUES ('M0001', 'versuch AKTIV', 1, 0, 1, 'DUT-Name-20-Zeichen!', 1000)");
        dm.DataModuleCreate();
    }
    // A header with only key and record count set; key -1 serves as a marker that a lookup left
    // the header untouched.
    TAuftragskopf order(int key, int count = 0) {
        TAuftragskopf h;
        h.AUFTRAGKEY = key;
        h.ANZAHLDATENSAETZE = count;
        return h;
    }
    // The default time 45352.5 is noon on 01.03.2024 as a day number; fractions such as 1/3 and
    // 0.12345 test the decimals written into a dump.
    static TMessdaten record(int key, int satz, double zeit = 45352.5) {
        TMessdaten r;
        r.AUFTRAGKEY = key;
        r.SATZNR = satz;
        r.ZEITPUNKT = zeit;
        r.ZEIT_STD = 1.0 / 3;
        r.STATUS = "OK";
        r.EREIGNIS = "Ereignis";
        r.RegelModus = 2;
        r.Trend = true;
        for (int i = 0; i < kPositions; ++i) {
            r.TC[i] = 100 + i + 0.12345;
            r.Ig_neg[i] = -i - 0.5;
            r.ITrend_pos[i] = i * 0.001;
        }
        r.U_Mon_Neg = -1234.5678;
        return r;
    }
    // Counted through the fixture's own connection, independent of the module's datasets.
    int64_t records() { return Scalar(conn, "SELECT COUNT(*) FROM MESSDATEN"); }

    DataSite env;
    fb::Connection conn;
    TDMhtrb dm;
};

} // namespace

TEST_F(DataModule, CreationWritesTheDefaultDatabaseBackAndOpensBothDatasets) {
    // Creation puts the default database name into the settings and writes it back to the
    // [HTRB_DB] section of the INI.
    EXPECT_EQ(dm.settings().serverName, env.defaultDatabase());
    const QByteArray ini = env.ini();
    EXPECT_TRUE(ini.contains("[HTRB_DB]"));
    EXPECT_TRUE(ini.contains("server name=" + env.defaultDatabase().toLocal8Bit()));
    EXPECT_TRUE(dm.htrbDB().connected());
    EXPECT_TRUE(dm.Auftraege().isOpen());
    EXPECT_EQ(dm.Auftraege().rowCount(), 1);
    EXPECT_TRUE(dm.Messdaten().isOpen());
    EXPECT_EQ(dm.Messdaten().rowCount(), 0);
}

TEST_F(DataModule, ReadOrderHeaderFlagsStatusAndNames) {
    TAuftragskopf h;
    dm.ReadOrderHeader(h);
    EXPECT_EQ(h.AUFTRAGKEY, 1);
    EXPECT_EQ(h.MESSNR, "M0001");
    EXPECT_EQ(h.Status, OrderStatus::Running); // "Versuch aktiv" in other letter case
    EXPECT_TRUE(h.P[0]);
    EXPECT_FALSE(h.P[1]);
    EXPECT_TRUE(h.M[0]);
    EXPECT_FALSE(h.M[1]);
    EXPECT_EQ(h.N[0], "DUT-Name-20-Zeichen!");
    EXPECT_EQ(h.DAUER_GESAMT_STD, 1000);
    EXPECT_TRUE(h.BAUNR.isEmpty());
}

// The same row read from the dataset's current record and from the database must give equal
// headers; the quoted MESSNR, P02 = 2 and the date exercise the conversions.
TEST_F(DataModule, OneRuleReadsAnOrderRowFromTheDatasetAndFromTheDatabase) {
    Exec(conn, "INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY, REGELMODUS, T_CASE, STATUS, P01, P02, M01, DATUM, "
               "KUEHLEN_BEI_ENDE, WARTEN_BIS_TEMP) "
               "VALUES ('M''1', 3, 1, 150.5, 'versuch beendet', 1, 2, 0, '2024-03-01', 1, 2)");
    dm.Auftraege().refresh();
    ASSERT_TRUE(dm.Auftraege().locate("AUFTRAGKEY", 3));
    TAuftragskopf fromDataset, fromDatabase;
    dm.ReadOrderHeader(fromDataset);
    ASSERT_TRUE(dm.ReadOrder(3, fromDatabase).ok());
    EXPECT_EQ(fromDataset, fromDatabase);
    const TAuftragskopf& h = fromDatabase;
    EXPECT_EQ(h.AUFTRAGKEY, 3);
    EXPECT_EQ(h.MESSNR, "M'1");
    EXPECT_EQ(h.REGELMODUS, 1);
    EXPECT_EQ(h.T_CASE, 150.5);
    EXPECT_EQ(h.Status, OrderStatus::Finished);
    EXPECT_EQ(h.DATUM, 45352.0); // 01.03.2024
    EXPECT_TRUE(h.P[0]);
    EXPECT_FALSE(h.P[1]); // only 1 counts
    EXPECT_FALSE(h.M[0]);
    EXPECT_TRUE(h.KUEHLEN_BEI_ENDE);
    EXPECT_FALSE(h.WARTEN_BIS_TEMP);
}

// ReadOrder reads the database, not the dataset, so an update made after the dataset was read
// shows up; an unknown key leaves the header as it was.
TEST_F(DataModule, ReadOrderSeesTheRowAsTheDatabaseHoldsItNow) {
    TAuftragskopf h;
    dm.ReadOrderHeader(h);
    ASSERT_EQ(h.ANZAHLDATENSAETZE, 0);
    Exec(conn,
         "UPDATE AUFTRAEGE SET ANZAHLDATENSAETZE = 1500, STATUS = 'Versuch beendet' WHERE AUFTRAGKEY = 1");
    TAuftragskopf fresh = h;
    EXPECT_TRUE(dm.ReadOrder(1, fresh).ok());
    EXPECT_EQ(fresh.ANZAHLDATENSAETZE, 1500);
    EXPECT_EQ(fresh.Status, OrderStatus::Finished);
    TAuftragskopf untouched = order(-1);
    EXPECT_EQ(dm.ReadOrder(99, untouched).status, DbStatus::NotFound);
    EXPECT_EQ(untouched, order(-1));
}

// The order number matches case-insensitively and is passed as a value: text that looks like SQL
// only finds an order with exactly that number, and the dataset keeps both rows.
TEST_F(DataModule, FindOrderFillsOnlyWhenFoundAndTakesNumbersAsValues) {
    Exec(conn, "INSERT INTO AUFTRAEGE (MESSNR, BAUNR) VALUES ('M''X'' OR 1=1', 'quote')");
    dm.Auftraege().refresh();
    const struct {
        const char* number;
        int key;
    } cases[] = {{"M0001", 1}, {"m0001", 1}, {"M'X' OR 1=1", 2}, {"nicht da", -1}, {"' OR ''='", -1}};
    for (const auto& c : cases) {
        TAuftragskopf h = order(-1);
        EXPECT_EQ(dm.FindOrderByNumber(c.number, h).status, c.key < 0 ? DbStatus::NotFound : DbStatus::Ok);
        EXPECT_EQ(h.AUFTRAGKEY, c.key) << c.number;
        EXPECT_EQ(dm.Auftraege().rowCount(), 2) << "filtering is off again";
    }
    TAuftragskopf h = order(-1);
    EXPECT_TRUE(dm.FindOrderByKey(2, h).ok());
    EXPECT_EQ(h.BAUNR, "quote");
    h = order(-1);
    EXPECT_EQ(dm.FindOrderByKey(99, h).status, DbStatus::NotFound);
    EXPECT_EQ(h.AUFTRAGKEY, -1);
}

// A record is stored only with an order key, a record number above 0 and above the header's count,
// and a real date, unless forced. Each refused case must make no database call, and each stored
// one exactly one.
TEST_F(DataModule, StoreRecordOnlyWhenTheConditionHoldsOrForced) {
    const struct {
        const char* name;
        int orderKey, count, satz;
        double zeit;
        bool force, stored;
    } cases[] = {
        {"no order loaded", 0, 0, 1, 45352.5, false, false},
        {"record number 0", 1, 0, 0, 45352.5, false, false},
        {"number not above the count", 1, 5, 5, 45352.5, false, false},
        {"missing date (2099)", 1, 0, 6, 73050.25, false, false},
        {"missing date, forced", 1, 0, 7, 73050.25, true, true},
        {"number above the count", 1, 5, 8, 45352.5, false, true},
        {"not above the count, forced", 1, 9, 3, 45352.5, true, true},
    };
    for (const auto& c : cases) {
        TAuftragskopf h = order(c.orderKey, c.count);
        const int before = dm.databaseCalls();
        const int64_t rows = records();
        EXPECT_EQ(dm.StoreRecord(record(1, c.satz, c.zeit), h, c.force).status,
                  c.stored ? StoreStatus::Stored : StoreStatus::NotStoredByRule)
            << c.name;
        EXPECT_EQ(records(), rows + (c.stored ? 1 : 0)) << c.name;
        EXPECT_EQ(dm.databaseCalls() - before, c.stored ? 1 : 0) << c.name;
        // On a store the count becomes the larger of count and record number, e.g. count 5 with
        // record 8 gives 8, and count 9 with forced record 3 stays 9.
        EXPECT_EQ(h.ANZAHLDATENSAETZE, c.stored ? std::max(c.count, c.satz) : c.count) << c.name;
    }
    EXPECT_TRUE(env.messages.errors.isEmpty()) << env.messages.errors.join("|").toStdString();
}

// A second live store of the same order key and record number replaces the stored values. A forced
// store or back-fill of that record reports AlreadyStored and keeps the row, here the repeated
// store's values.
TEST_F(DataModule, LiveStorageRepeatsARecordHarmlesslyAndABackfillNeverReplacesOne) {
    TAuftragskopf h = order(1);
    TMessdaten r = record(1, 1);
    r.U_DRM = 1200;
    ASSERT_EQ(dm.StoreRecord(r, h, false).status, StoreStatus::Stored);
    TMessdaten repeated = r;
    repeated.U_DRM = 1201;
    TAuftragskopf again = order(1); // a strand program that lost its count stores the record again
    EXPECT_EQ(dm.StoreRecord(repeated, again, false).status, StoreStatus::Stored);
    TMessdaten zeroFilled = record(1, 1);
    zeroFilled.U_DRM = 0;
    // h already counts record 1, so forcing is needed to get past the count rule to the database.
    EXPECT_EQ(dm.StoreRecord(zeroFilled, h, true).status, StoreStatus::AlreadyStored);
    EXPECT_EQ(dm.BackfillRecord(zeroFilled).status, StoreStatus::AlreadyStored);
    dm.Messdaten().setAuftragkey(1);
    dm.Messdaten().open();
    ASSERT_EQ(dm.Messdaten().rowCount(), 1);
    EXPECT_EQ(dm.Messdaten().record(0), repeated);
    EXPECT_TRUE(env.messages.errors.isEmpty());
}

// STATUS keeps 4 characters and EREIGNIS 40; AsStored applies the same cuts to the expected
// record, and a successful store names no dump file.
TEST_F(DataModule, TextsLongerThanTheirColumnsAreCutNotRefused) {
    TAuftragskopf h = order(1);
    TMessdaten r = record(1, 1);
    r.STATUS = "OK-12345";
    r.EREIGNIS = QString(45, 'E');
    const StoreResult result = dm.StoreRecord(r, h, false);
    EXPECT_EQ(result.status, StoreStatus::Stored) << result.error.toStdString();
    EXPECT_TRUE(result.dumpFile.isEmpty());
    dm.Messdaten().setAuftragkey(1);
    dm.Messdaten().open();
    ASSERT_EQ(dm.Messdaten().rowCount(), 1);
    EXPECT_EQ(dm.Messdaten().record(0).STATUS, "OK-1");
    EXPECT_EQ(dm.Messdaten().record(0).EREIGNIS, QString(40, 'E'));
    EXPECT_EQ(dm.Messdaten().record(0), AsStored(r));
}

// Order key 40000 does not fit the records' key column, so the server reports an overflow and the
// header count stays at 16.
TEST_F(DataModule, FailedInsertShowsTheServerTextAndWritesTheDumpFile) {
    TAuftragskopf h = order(40000, 16);
    const TMessdaten r = record(40000, 17);
    const StoreResult result = dm.StoreRecord(r, h, false);
    EXPECT_EQ(result.status, StoreStatus::Failed);
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 16);
    ASSERT_EQ(env.messages.errors.size(), 1);
    // The error is shown once and returned as the same text, with line breaks as <br>.
    EXPECT_EQ(env.messages.errors[0], result.error);
    EXPECT_TRUE(result.error.contains("overflow")) << result.error.toStdString();
    EXPECT_TRUE(result.error.contains("<br>"));
    EXPECT_FALSE(result.error.contains("gravelpit"));

    // The dump name is built from the record's order key and number: F40000-17.txt in the temp
    // path.
    const QString dump = qz::JoinPath(qz::paths().Temppath, "F40000-17.txt");
    EXPECT_EQ(result.dumpFile, dump);
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    const QList<QByteArray> lines = text.split('\n');
    // One CR LF per field, so a different count means the layout changed.
    EXPECT_EQ(text.count("\r\n"), kMessFieldCount);
    // The first two lines are whole numbers, the next two times with 8 decimals, the eighth the
    // Trend flag, and the tenth the first TC position rounded to 4 decimals.
    EXPECT_EQ(lines[0], "40000\r");
    EXPECT_EQ(lines[1], "17\r");
    EXPECT_EQ(lines[2], "45352.50000000\r");
    EXPECT_EQ(lines[3], "0.33333333\r");
    EXPECT_EQ(lines[7], "1\r"); // Trend
    EXPECT_EQ(lines[9], "100.1235\r");
    // The back-fill reads the file to the same record, within the written decimals.
    const TMessdaten back = ReadDumpFile(dump);
    // The tolerance covers the coarsest format: 3 decimals round by at most 0.0005.
    for (const MessField& field : MessFields()) {
        if (field.kind == MessKind::Text)
            EXPECT_EQ(MessText(back, field), MessText(r, field)) << field.param.toStdString();
        else
            EXPECT_NEAR(MessNumber(back, field), MessNumber(r, field), 5e-4) << field.param.toStdString();
    }
}

// A value the insert cannot take into its parameter (here a parameter narrowed by a later schema
// change) refuses the record: it never goes in with the values left from the record before.
TEST_F(DataModule, AFailedParameterBindRefusesTheRecord) {
    // Cuts the procedure source out of the schema script, up to END without the ^ terminator, and
    // turns CREATE into ALTER.
    QString procedure = schema::SchemaSql();
    procedure = procedure.mid(procedure.indexOf("CREATE PROCEDURE INS_MESSDATENSATZ"));
    procedure = procedure.left(procedure.indexOf("END^") + 3).replace("CREATE PROCEDURE", "ALTER PROCEDURE");
    const QString narrowed = QString(procedure).replace(QRegularExpression("\\bU_DRM(\\s+)DOUBLE PRECISION,"),
                                                        "U_DRM\\1NUMERIC(9,2),");
    // Guards that the regular expression really changed the parameter; without it the test could
    // pass with nothing narrowed.
    ASSERT_NE(narrowed, procedure);
    Exec(conn, narrowed);

    TAuftragskopf h = order(1);
    TMessdaten first = record(1, 1);
    first.U_DRM = 1200;
    // U_Mon_Neg differs between the two records, so the second record could not go in unnoticed
    // with the first one's values.
    first.U_Mon_Neg = -1;
    ASSERT_EQ(dm.StoreRecord(first, h, false).status, StoreStatus::Stored);
    TMessdaten second = record(1, 2);
    second.U_DRM = 1e12; // beyond NUMERIC(9,2)
    second.U_Mon_Neg = -2;
    const StoreResult result = dm.StoreRecord(second, h, false);
    EXPECT_EQ(result.status, StoreStatus::Failed);
    EXPECT_TRUE(result.error.contains("out of range")) << result.error.toStdString();
    EXPECT_EQ(records(), 1) << "nothing of record 2 was stored";
    // The count stays at the first record, and the dump keeps the unbindable value: 1e12 written
    // with 4 decimals reads back exactly.
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 1);
    EXPECT_EQ(result.dumpFile, qz::JoinPath(qz::paths().Temppath, "F1-2.txt"));
    EXPECT_EQ(ReadDumpFile(result.dumpFile).U_DRM, 1e12);
    ASSERT_NE(qz::LogFile(), nullptr);
    QFile log(qz::LogFile()->fileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Datensatz 2 von Auftrag 1 nicht gespeichert"))
        << "the reason is logged";
}

// After Close a store reports Unavailable with an error text, the count stays at 4, the temp
// directory stays empty, and UpdateOrderRun is unavailable too.
TEST_F(DataModule, WithoutAWorkingAttachmentNothingIsWrittenAndNoDumpFile) {
    dm.Close();
    TAuftragskopf h = order(1, 4);
    const StoreResult result = dm.StoreRecord(record(1, 5), h, false);
    EXPECT_EQ(result.status, StoreStatus::Unavailable);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 4);
    EXPECT_TRUE(QDir(qz::paths().Temppath).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(dm.UpdateOrderRun(h).status, DbStatus::Unavailable);
    EXPECT_EQ(records(), 0);
}

TEST_F(DataModule, BackfillRecordStoresTheRecordAsItIsAndOnlyReportsAFailure) {
    // No order, a record number 0 and the missing date: stored all the same, as the record says.
    TMessdaten r = record(3, 0, 73050.25);
    // A back-fill skips the store rules and makes exactly one database call; the record reads back
    // unchanged.
    const int before = dm.databaseCalls();
    EXPECT_EQ(dm.BackfillRecord(r).status, StoreStatus::Stored);
    EXPECT_EQ(dm.databaseCalls() - before, 1);
    dm.Messdaten().setAuftragkey(3);
    dm.Messdaten().open();
    ASSERT_EQ(dm.Messdaten().rowCount(), 1);
    EXPECT_EQ(dm.Messdaten().record(0), r);

    // A failure shows nothing and writes no dump file; the caller gets the server's text.
    const StoreResult failed = dm.BackfillRecord(record(40000, 5));
    EXPECT_EQ(failed.status, StoreStatus::Failed);
    EXPECT_TRUE(failed.error.contains("overflow")) << failed.error.toStdString();
    EXPECT_TRUE(failed.dumpFile.isEmpty());
    EXPECT_TRUE(env.messages.errors.isEmpty());
    EXPECT_FALSE(QFile::exists(qz::JoinPath(qz::paths().Temppath, "F40000-5.txt")));
    // The connection goes on working after the failure.
    EXPECT_EQ(dm.BackfillRecord(record(3, 1)).status, StoreStatus::Stored);
    EXPECT_EQ(records(), 2);
}

// Key 0 means no order and costs no database call.
TEST_F(DataModule, UpdateOrderRunWritesOnlyTheRunStateAndSkipsKeyZero) {
    const int before = dm.databaseCalls();
    EXPECT_TRUE(dm.UpdateOrderRun(order(0)).ok());
    EXPECT_EQ(dm.databaseCalls(), before);

    // An operator changed who runs the order and where while it runs: the program's copy is older.
    Exec(conn, "UPDATE AUFTRAEGE SET BEDIENER = 'neu', STRANG = 'STRANG2' WHERE AUFTRAGKEY = 1");
    TAuftragskopf h = order(1, 42);
    h.BEDIENER = "ab";
    h.STRANG = "STRANG1";
    // Only the date part is written, e.g. 45352.75 is stored as 45352.0; BEDIENER and STRANG are
    // not written, so the operator's values stay.
    h.DATUM = 45352.75;
    h.RESTLAUFZEIT = 958.5;
    h.Status = OrderStatus::Finished;
    EXPECT_TRUE(dm.UpdateOrderRun(h).ok());
    TAuftragskopf read = order(-1);
    dm.FindOrderByKey(1, read);
    EXPECT_EQ(read.ANZAHLDATENSAETZE, 42);
    EXPECT_EQ(read.BEDIENER, "neu") << "the operator's change stays";
    EXPECT_EQ(read.STRANG, "STRANG2");
    EXPECT_EQ(read.DATUM, 45352.0);
    EXPECT_EQ(read.RESTLAUFZEIT, 958.5);
    EXPECT_EQ(read.Status, OrderStatus::Finished);
    EXPECT_EQ(read.MESSNR, "M0001");
    EXPECT_TRUE(dm.UpdateOrderRun(order(77)).ok()); // no row: changes nothing, no failure
    EXPECT_TRUE(env.messages.errors.isEmpty());
}

// Each case resets the row and then advances it. The count only grows, the status only moves
// forward, a new date is kept as its day (45360.75 becomes 45360), and RESTLAUFZEIT and KOMMENTAR
// are never touched.
TEST_F(DataModule, AdvanceOrderRunReadsTheRowFreshAndOnlyMovesItForward) {
    const struct {
        const char* name;
        int count;
        const char* status;
        OrderRunProgress progress;
        int wantCount;
        const char* wantStatus;
        double wantDatum;
    } cases[] = {
        // The back-fill of a window's stale copy: 500 records, "Versuch aktiv".
        {"stale copy",
         1500,
         "Versuch beendet",
         {500, std::nullopt, OrderStatus::Running},
         1500,
         "Versuch beendet",
         45352},
        {"more records",
         1500,
         "Versuch beendet",
         {1600, std::nullopt, std::nullopt},
         1600,
         "Versuch beendet",
         45352},
        {"status moves on",
         999,
         "Versuch aktiv",
         {1200, 45360.75, OrderStatus::Finished},
         1200,
         "Versuch beendet",
         45360},
        {"status never back",
         999,
         "Versuch aktiv",
         {10, std::nullopt, OrderStatus::Released},
         999,
         "Versuch aktiv",
         45352},
        {"unknown stored text kept", 7, "von Hand", {8, std::nullopt, std::nullopt}, 8, "von Hand", 45352},
    };
    for (const auto& c : cases) {
        Exec(conn,
             QStringLiteral("UPDATE AUFTRAEGE SET ANZAHLDATENSAETZE = %1, STATUS = '%2', DATUM = "
                            "'2024-03-01', RESTLAUFZEIT = 12.5, KOMMENTAR = 'bleibt' WHERE AUFTRAGKEY = 1")
                 .arg(c.count)
                 .arg(c.status));
        EXPECT_TRUE(dm.AdvanceOrderRun(1, c.progress).ok()) << c.name;
        const QList<QVariantList> row = Rows(conn, "SELECT ANZAHLDATENSAETZE, STATUS, DATUM, RESTLAUFZEIT, "
                                                   "KOMMENTAR FROM AUFTRAEGE WHERE AUFTRAGKEY = 1");
        ASSERT_EQ(row.size(), 1);
        EXPECT_EQ(row[0][0].toInt(), c.wantCount) << c.name;
        EXPECT_EQ(row[0][1].toString(), c.wantStatus) << c.name;
        EXPECT_EQ(row[0][2].toDouble(), c.wantDatum) << c.name;
        EXPECT_EQ(row[0][3].toDouble(), 12.5) << c.name;
        EXPECT_EQ(row[0][4].toString(), "bleibt") << c.name;
    }
    // Key 77 has no row and reports NotFound, unlike UpdateOrderRun, which ignores a missing row;
    // key 0 is skipped without a call.
    EXPECT_EQ(dm.AdvanceOrderRun(77, {5, std::nullopt, OrderStatus::Finished}).status, DbStatus::NotFound);
    const int before = dm.databaseCalls();
    EXPECT_TRUE(dm.AdvanceOrderRun(0, {5, std::nullopt, OrderStatus::Finished}).ok());
    EXPECT_EQ(dm.databaseCalls(), before);
    EXPECT_TRUE(env.messages.errors.isEmpty());
}

// The edit starts from a copy, the strand program may then update the row, and the edit posts.
// Only the columns the edit changed are written, and a status from an overtaken copy does not
// replace the newer one.
TEST_F(DataModule, AnEditNeverWritesTheRunStateFromItsStaleCopy) {
    Exec(conn, "UPDATE AUFTRAEGE SET ANZAHLDATENSAETZE = 300, RESTLAUFZEIT = 700, DATUM = '2024-03-01', "
               "KOMMENTAR = 'alt' WHERE AUFTRAGKEY = 1");
    const struct {
        const char* column;
        QVariant value;
        bool strandWritesMeanwhile;
        const char* wantStatus;
        const char* wantKommentar;
    } cases[] = {
        // Only the comment changed while the strand program stored records: its progress stays.
        {"KOMMENTAR", "neu", true, "Versuch unterbrochen", "neu"},
        {"KOMMENTAR", "ALT", true, "Versuch unterbrochen", "ALT"}, // a change in letter case is a change
        // The operator's status from a copy the strand program has overtaken: the newer state stays.
        {"STATUS", "Versuch beendet", true, "Versuch unterbrochen", "alt"},
        // Nobody wrote meanwhile: the operator's status goes in.
        {"STATUS", "Freigegeben", false, "Freigegeben", "alt"},
    };
    for (const auto& c : cases) {
        // Resets the row each round so every case starts from count 300, Versuch aktiv and comment
        // alt.
        Exec(conn,
             "UPDATE AUFTRAEGE SET ANZAHLDATENSAETZE = 300, STATUS = 'Versuch aktiv', KOMMENTAR = 'alt' "
             "WHERE AUFTRAGKEY = 1");
        OrderDataset& a = dm.Auftraege();
        a.refresh();
        ASSERT_TRUE(a.locate("AUFTRAGKEY", 1));
        a.edit();
        if (c.strandWritesMeanwhile)
            Exec(conn, "UPDATE AUFTRAEGE SET ANZAHLDATENSAETZE = 999, STATUS = 'Versuch unterbrochen' "
                       "WHERE AUFTRAGKEY = 1");
        a.setValue(c.column, c.value);
        a.post();
        const QList<QVariantList> row =
            Rows(conn, "SELECT ANZAHLDATENSAETZE, STATUS, KOMMENTAR, RESTLAUFZEIT, DATUM FROM AUFTRAEGE "
                       "WHERE AUFTRAGKEY = 1");
        ASSERT_EQ(row.size(), 1);
        // Count, RESTLAUFZEIT and DATUM must never come from the edit's copy.
        EXPECT_EQ(row[0][0].toInt(), c.strandWritesMeanwhile ? 999 : 300) << c.column;
        EXPECT_EQ(row[0][1].toString(), c.wantStatus) << c.column;
        EXPECT_EQ(row[0][2].toString(), c.wantKommentar) << c.column;
        EXPECT_EQ(row[0][3].toDouble(), 700) << c.column;
        EXPECT_EQ(row[0][4].toDouble(), 45352) << c.column;
    }
    EXPECT_TRUE(env.messages.errors.isEmpty());
}

// Key 0 compares against every order; a non-zero key leaves that order out, so its own number is
// not a clash.
TEST_F(DataModule, TestNumberExistsIgnoresCaseAndTheOwnOrder) {
    const struct {
        const char* number;
        int key;
        bool exists;
    } cases[] = {{"M0001", 0, true},
                 {"m0001", 0, true},
                 {"M0001", 1, false},
                 {"M0002", 0, false},
                 {"M0001' OR '1'='1", 1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(dm.TestNumberExists(c.number, c.key), c.exists) << c.number << " " << c.key;
}

TEST_F(DataModule, DeleteOrderTakesTheOrderAndOnlyItsRecords) {
    Exec(conn, "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('M0002')");
    Exec(conn, "INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY) VALUES ('GROSS', 70000)");
    dm.Auftraege().refresh();
    // Three records each for orders 1 and 2; order 1 is then deleted through the dataset's current
    // row.
    TAuftragskopf h1 = order(1), h2 = order(2);
    for (int n = 1; n <= 3; ++n) {
        dm.StoreRecord(record(1, n), h1, false);
        dm.StoreRecord(record(2, n), h2, false);
    }
    ASSERT_TRUE(dm.Auftraege().locate("AUFTRAGKEY", 1));
    EXPECT_TRUE(dm.DeleteOrder().ok());
    EXPECT_EQ(Scalar(conn, "SELECT COUNT(*) FROM AUFTRAEGE WHERE AUFTRAGKEY = 1"), 0);
    EXPECT_EQ(Scalar(conn, "SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 1"), 0);
    EXPECT_EQ(Scalar(conn, "SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 2"), 3);
    // A key beyond the records' key column has no records; its order goes all the same.
    ASSERT_TRUE(dm.Auftraege().locate("AUFTRAGKEY", 70000));
    EXPECT_TRUE(dm.DeleteOrder().ok());
    EXPECT_EQ(Scalar(conn, "SELECT COUNT(*) FROM AUFTRAEGE WHERE AUFTRAGKEY = 70000"), 0);
    // Only order 2 is left in the dataset after both deletes.
    EXPECT_EQ(dm.Auftraege().rowCount(), 1);
    EXPECT_TRUE(env.messages.errors.isEmpty());
}

// The commit trigger refuses any commit once order 1 is gone, so deleting the order and its
// records must roll back as a whole.
TEST_F(DataModule, AnOrderDeleteThatIsRolledBackKeepsItsRecords) {
    TAuftragskopf h = order(1);
    for (int n = 1; n <= 3; ++n)
        dm.StoreRecord(record(1, n), h, false);
    Exec(conn, "CREATE EXCEPTION E_NO_COMMIT 'commit refused'");
    Exec(conn,
         "CREATE TRIGGER NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
         "IF (NOT EXISTS (SELECT 1 FROM AUFTRAEGE WHERE AUFTRAGKEY = 1)) THEN EXCEPTION E_NO_COMMIT; END");
    dm.DataModuleCreate(); // an attachment sees database triggers created before it
    ASSERT_TRUE(dm.Auftraege().locate("AUFTRAGKEY", 1));
    EXPECT_EQ(dm.DeleteOrder().status, DbStatus::Failed);
    EXPECT_EQ(Scalar(conn, "SELECT COUNT(*) FROM AUFTRAEGE WHERE AUFTRAGKEY = 1"), 1);
    EXPECT_EQ(Scalar(conn, "SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 1"), 3);
    EXPECT_EQ(dm.Auftraege().rowCount(), 1) << "the dataset shows the order again";
    // The user sees the fixed message text rather than the server's.
    EXPECT_EQ(env.messages.errors, QStringList{"Satz konnte nicht eingefügt werden"});
}

// U_S is U_AUFDRUCK times PROZ_AUFDRUCK in percent: 1200 at 80 gives 960, 600 at 50 gives 300, and
// 1700 at 10 gives 170. The dataset computes it while editing, and ComputeHeaderVoltages does the
// same for a header.
TEST_F(DataModule, EditingComputesBlockingVoltages) {
    OrderDataset& a = dm.Auftraege();
    a.edit();
    a.setValue("U_AUFDRUCK_POS", 1200.0);
    a.setValue("PROZ_AUFDRUCK_POS", 80.0);
    a.setValue("U_AUFDRUCK_NEG", 600.0);
    a.setValue("PROZ_AUFDRUCK_NEG", 50.0);
    EXPECT_DOUBLE_EQ(a.value("U_S_POS").toDouble(), 960.0);
    EXPECT_DOUBLE_EQ(a.value("U_S_NEG").toDouble(), 300.0);
    a.post();
    EXPECT_EQ(Scalar(conn, "SELECT U_S_POS FROM AUFTRAEGE WHERE AUFTRAGKEY = 1"), 960);
    TAuftragskopf h;
    h.U_AUFDRUCK_NEG = 1700;
    h.PROZ_AUFDRUCK_NEG = 10;
    ComputeHeaderVoltages(h);
    EXPECT_DOUBLE_EQ(h.U_S_NEG, 170.0);
}

// InitNewOrder fills a number of M plus eight digits and the defaults. The INI then holds U_GATE
// with a decimal comma and four decimals, and on post the database assigns key 2, after the
// fixture's order.
TEST_F(DataModule, NewOrderGetsDefaultsAndTheDatabaseKey) {
    OrderDataset& a = dm.Auftraege();
    a.append();
    dm.InitNewOrder();
    const QString number = a.value("MESSNR").toString();
    EXPECT_TRUE(QRegularExpression("^M\\d{8}$").match(number).hasMatch()) << number.toStdString();
    EXPECT_EQ(a.value("STATUS").toString(), "Angelegt");
    EXPECT_EQ(a.value("BAUNR").toString(), "B0000000");
    EXPECT_EQ(a.value("RESTLAUFZEIT").toDouble(), 1000);
    EXPECT_EQ(a.value("U_GATE").toDouble(), 2.5);
    EXPECT_EQ(a.value("N09").toString(), "9");
    EXPECT_EQ(a.value("M09").toInt(), 1);
    EXPECT_TRUE(env.ini().contains("U_GATE=2,5000"));
    a.post();
    a.refresh();
    ASSERT_TRUE(a.locate("MESSNR", number));
    EXPECT_EQ(a.value("AUFTRAGKEY").toInt(), 2);
    EXPECT_TRUE(env.messages.errors.isEmpty());
}

// The trigger refuses commits while a NOCOMMIT row exists, so post must show one error, roll the
// row back and leave the dataset usable for a later edit.
TEST_F(DataModule, FailedCommitAfterPostIsShownAndRolledBack) {
    Exec(conn, "CREATE EXCEPTION E_NO_COMMIT 'commit refused'");
    Exec(conn,
         "CREATE TRIGGER NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
         "IF (EXISTS (SELECT 1 FROM AUFTRAEGE WHERE MESSNR = 'NOCOMMIT')) THEN EXCEPTION E_NO_COMMIT; END");
    dm.DataModuleCreate(); // an attachment sees database triggers created before it
    OrderDataset& a = dm.Auftraege();
    a.append();
    a.setValue("MESSNR", "NOCOMMIT");
    a.post();
    EXPECT_EQ(env.messages.errors, QStringList{"Satz konnte nicht eingefügt werden"});
    EXPECT_EQ(Scalar(conn, "SELECT COUNT(*) FROM AUFTRAEGE WHERE MESSNR = 'NOCOMMIT'"), 0);
    a.edit(); // the program goes on
    a.setValue("BAUNR", "weiter");
    a.post();
    EXPECT_EQ(env.messages.errors.size(), 1);
}

// The configured query is cut to 80 characters: padded to exactly 80 plus five more, only the 80
// remain; the default query is restored afterwards for later tests.
TEST(DataModuleCreation, OrderListQueryIsCutTo80Characters) {
    DataSite env;
    env.createDatabase();
    const QString query = "Select * from AUFTRAEGE where STRANG is null order by messnr";
    SetOrderListQuery(query.leftJustified(80) + "XXXXX");
    TDMhtrb dm;
    dm.DataModuleCreate();
    EXPECT_EQ(dm.Auftraege().selectSql(), query.leftJustified(80));
    SetOrderListQuery("Select * from AUFTRAEGE order by messnr");
}

// The strand is bound as a parameter: text full of quotes matches only a row whose STRANG is
// exactly that text, here row B1.
TEST(DataModuleCreation, OrderListStrandIsABoundValue) {
    DataSite env;
    env.createDatabase();
    {
        fb::Connection c;
        c.attach(env.params());
        Exec(c, "INSERT INTO AUFTRAEGE (MESSNR, STRANG) VALUES ('A1', 'STRANG1')");
        Exec(c, "INSERT INTO AUFTRAEGE (MESSNR, STRANG) VALUES ('B1', 'X'' OR ''1''=''1')");
    }
    SetOrderListQuery("Select * from AUFTRAEGE where STRANG = :STRANG order by messnr");
    const struct {
        const char* strand;
        int rows;
    } cases[] = {{"STRANG1", 1}, {"' OR '1'='1", 0}, {"X' OR '1'='1", 1}, {"STRANG2", 0}};
    for (const auto& c : cases) {
        SetOrderListStrand(c.strand);
        TDMhtrb dm;
        dm.DataModuleCreate();
        EXPECT_EQ(dm.Auftraege().rowCount(), c.rows) << c.strand;
    }
    // Restores the defaults so later tests list all orders.
    SetOrderListStrand(QString());
    SetOrderListQuery("Select * from AUFTRAEGE order by messnr");
}

// Port 1 on the local host gives a connect error: creation throws, the configured name stays in
// the settings, and neither dataset opens.
TEST(DataModuleCreation, ConnectFailureLeavesTheDatasetsClosed) {
    DataSite env(
        "[HTRB_DB]\r\nserver name=127.0.0.1/1:/nirgends/HTRB.fdb\r\n[PATH]\r\nDB_HOST=localhost\r\n");
    TDMhtrb dm;
    EXPECT_THROW(dm.DataModuleCreate(), fb::Error);
    EXPECT_EQ(dm.settings().serverName, "127.0.0.1/1:/nirgends/HTRB.fdb");
    EXPECT_FALSE(dm.htrbDB().connected());
    EXPECT_FALSE(dm.Auftraege().isOpen());
    EXPECT_FALSE(dm.Messdaten().isOpen());
}

// The auxiliary name gets the host prefix unless the host is localhost or empty or the server name
// already has one; a drive-letter colon is not taken as a host prefix.
TEST(DataModuleCreation, AuxiliaryConnectionAndClientLibrary) {
    const struct {
        const char* server;
        const char* host;
        const char* aux;
    } cases[] = {{"/data/HTRB_519.fdb", "localhost", "/data/HTRB_519.fdb"},
                 {"/data/HTRB_519.fdb", "", "/data/HTRB_519.fdb"},
                 {"/data/HTRB_519.fdb", "dbserver", "dbserver:/data/HTRB_519.fdb"},
                 {"dbserver:/data/HTRB_519.fdb", "other", "dbserver:/data/HTRB_519.fdb"},
                 {"C:\\data\\HTRB_519.fdb", "dbserver", "dbserver:C:\\data\\HTRB_519.fdb"}};
    for (const auto& c : cases)
        EXPECT_EQ(AuxiliaryDatabase(c.server, c.host), c.aux) << c.server << " " << c.host;
    // At least one candidate place must hold the client library on the test machine.
    bool found = false;
    for (const QString& candidate : ClientLibraryCandidates("/daten"))
        found = found || QFile::exists(candidate);
    EXPECT_TRUE(found) << "the system's libfbclient is among the standard places";
}

// A dump file is the record's only copy outside the controller: complete or not there at all.
TEST(DumpFile, IsWrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    const QString path = qz::JoinPath(dir.path(), "F7-3.txt");
    TMessdaten r;
    r.AUFTRAGKEY = 7;
    r.SATZNR = 3;
    r.EREIGNIS = "Ereignis";
    const QByteArray text = DumpText(r);

    // A disk that takes no more than a few bytes (the process's file size limit).
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, going past the limit makes the write fail instead of ending the
    // process; the old limit is saved to restore it.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Lowers only the soft file-size limit to 64 bytes for one write, less than any dump of all
    // fields needs, then restores it.
    const auto limited = [&](const std::function<bool()>& write) {
        rlimit tiny = saved;
        tiny.rlim_cur = 64;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        const bool ok = write();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        return ok;
    };
    // With no earlier file, a failed write returns false and leaves nothing behind, neither a
    // partial file nor a temporary one.
    EXPECT_FALSE(limited([&] { return WriteDumpFile(path, r); })) << "no safe copy";
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "no part of a file, no temporary file";

    ASSERT_TRUE(WriteDumpFile(path, r));
    // The same text is already there, so a failed rewrite still succeeds; a different record fails
    // and the earlier file stays byte for byte.
    EXPECT_TRUE(limited([&] { return WriteDumpFile(path, r); })) << "the same record is already safe there";
    TMessdaten other = r;
    other.U_DRM = 5;
    EXPECT_FALSE(limited([&] { return WriteDumpFile(path, other); }));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text) << "the earlier copy stays whole";
}

// The board counts dump files by the order key in their names: only names DumpFileName makes count.
TEST(DumpFile, NamesCarryOrderKeyAndRecordNumber) {
    // A name DumpFileName builds parses back to the same key and number; the rejected names cover
    // a suffix, a wrong letter, empty or non-numeric parts, and a key too large for int.
    const QString made = QFileInfo(DumpFileName("/tmp", 40000, 17)).fileName();
    const std::optional<DumpFileId> id = DumpFileIdOf(made);
    ASSERT_TRUE(id) << made.toStdString();
    EXPECT_EQ(id->auftragkey, 40000);
    EXPECT_EQ(id->satznr, 17);
    for (const char* other :
         {"F7-3.txt.tmp", "G7-3.txt", "F-3.txt", "Fx-3.txt", "F7-.txt", "F99999999999-1.txt"})
        EXPECT_FALSE(DumpFileIdOf(QString::fromLatin1(other))) << other;
    // The listing filter also matches such names, so a directory scan finds them.
    EXPECT_TRUE(QDir::match(DumpFileFilter(), made));
}
