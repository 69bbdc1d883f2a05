// A database that goes away while a program works on it: shut down by the administrator with
// gfix, as an operator's colleague would, and brought online again.
#include "data/dmhtrb.h"
#include "fb/script.h"
#include "schema/updates.h"
#include "testenv.h"

#include <htrbtest/db.h>

using namespace htrb;
using namespace htrbtest;
using namespace std::chrono_literals;

namespace {

class Reconnect : public ::testing::Test {
protected:
    void SetUp() override {
        env.createDatabase();
        dm.DataModuleCreate();
        dm.onAvailabilityChanged = [this](bool available) { changes << available; };
    }
    // gfix with this process's engine settings (they are in its environment) or through the server.
    void gfix(const QStringList& args) { htrbtest::Gfix(env.params(), args); }
    void shutDown() { gfix({"-shut", "full", "-force", "0"}); }
    void bringOnline() { gfix({"-online"}); }
    static TMessdaten record(int satz) {
        TMessdaten r;
        r.AUFTRAGKEY = 1;
        r.SATZNR = satz;
        r.ZEITPUNKT = 45352.5 + satz / 1440.0;
        r.U_DRM = 1200;
        return r;
    }
    TAuftragskopf order() {
        TAuftragskopf h;
        h.AUFTRAGKEY = 1;
        return h;
    }
    QList<QVariantList> stored() {
        fb::Connection c;
        c.attach(env.params());
        return Rows(c, "SELECT SATZNR, U_DRM FROM MESSDATEN ORDER BY SATZNR");
    }
    QStringList dumpFiles() const { return QDir(qz::paths().Temppath).entryList(QDir::Files); }

    DataSite env;
    TDMhtrb dm;
    QList<bool> changes;
};

} // namespace

TEST_F(Reconnect, AnOutageWritesNothingShowsOneMessageAndEndsByItself) {
    dm.setReconnectPause(0ms);
    TAuftragskopf h = order();
    ASSERT_EQ(dm.StoreRecord(record(1), h, false).status, StoreStatus::Stored);

    shutDown();
    for (int satz : {2, 3, 4}) {
        const StoreResult r = dm.StoreRecord(record(satz), h, false);
        EXPECT_EQ(r.status, StoreStatus::Unavailable) << satz;
        EXPECT_TRUE(r.error.contains("shutdown")) << r.error.toStdString();
    }
    EXPECT_EQ(dm.UpdateOrderRun(h).status, DbStatus::Unavailable);
    TAuftragskopf found;
    EXPECT_EQ(dm.ReadOrder(1, found).status, DbStatus::Unavailable);
    EXPECT_FALSE(dm.databaseAvailable());
    EXPECT_FALSE(dm.CheckConnection());
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 1);
    EXPECT_TRUE(dumpFiles().isEmpty()) << dumpFiles().join(' ').toStdString();
    ASSERT_EQ(env.messages.errors.size(), 1) << env.messages.errors.join('|').toStdString();
    EXPECT_TRUE(env.messages.errors[0].startsWith("Datenbank nicht erreichbar"))
        << env.messages.errors[0].toStdString();

    bringOnline();
    EXPECT_TRUE(dm.CheckConnection());
    EXPECT_TRUE(dm.databaseAvailable());
    for (int satz : {2, 3, 4})
        EXPECT_EQ(dm.StoreRecord(record(satz), h, false).status, StoreStatus::Stored) << satz;
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 4);
    EXPECT_TRUE(dm.UpdateOrderRun(h).ok());
    EXPECT_EQ(stored().size(), 4);
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    EXPECT_EQ(env.messages.errors.size(), 1);
    EXPECT_TRUE(env.messages.infos.contains("Datenbank wieder verbunden"));
}

TEST_F(Reconnect, AShortDropIsBridgedByTheCallThatMeetsIt) {
    TAuftragskopf h = order();
    ASSERT_EQ(dm.StoreRecord(record(1), h, false).status, StoreStatus::Stored);
    shutDown();
    bringOnline(); // before the program's next call: its attachment is gone, the database is back
    EXPECT_EQ(dm.StoreRecord(record(2), h, false).status, StoreStatus::Stored);
    EXPECT_TRUE(dm.databaseAvailable());
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_TRUE(env.messages.errors.isEmpty()) << env.messages.errors.join('|').toStdString();
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(Reconnect, AttachesAgainAtMostOncePerPause) {
    dm.setReconnectPause(1h);
    TAuftragskopf h = order();
    shutDown();
    EXPECT_EQ(dm.StoreRecord(record(1), h, false).status, StoreStatus::Unavailable);
    bringOnline();
    // The pause since the last attempt has not passed: no attempt, no call reaches the database.
    const int calls = dm.databaseCalls();
    EXPECT_EQ(dm.StoreRecord(record(1), h, false).status, StoreStatus::Unavailable);
    EXPECT_FALSE(dm.CheckConnection());
    EXPECT_EQ(dm.databaseCalls(), calls);
    dm.setReconnectPause(0ms);
    EXPECT_TRUE(dm.CheckConnection());
    EXPECT_EQ(dm.StoreRecord(record(1), h, false).status, StoreStatus::Stored);
}

TEST_F(Reconnect, TheWindowsOwnReadsNoticeTheLossAndAttachAgain) {
    dm.setReconnectPause(0ms);
    shutDown();
    bringOnline();
    // The orders dataset meets the dead attachment once; the next read attaches again.
    EXPECT_THROW(dm.Auftraege().refresh(), fb::Error);
    EXPECT_FALSE(dm.databaseAvailable());
    EXPECT_NO_THROW(dm.Auftraege().refresh());
    EXPECT_TRUE(dm.databaseAvailable());
    // A program's own statements on the connection: it is checked and attached again first.
    shutDown();
    bringOnline();
    EXPECT_EQ(Scalar(dm.htrbDB(), "SELECT COUNT(*) FROM AUFTRAEGE"), 0);
    dm.Messdaten().setAuftragkey(1);
    EXPECT_NO_THROW(dm.Messdaten().open());
}

TEST_F(Reconnect, AClosedDataModuleStaysClosed) {
    dm.setReconnectPause(0ms);
    dm.Close();
    TAuftragskopf h = order();
    EXPECT_EQ(dm.StoreRecord(record(1), h, false).status, StoreStatus::Unavailable);
    EXPECT_FALSE(dm.CheckConnection());
    EXPECT_FALSE(dm.htrbDB().connected());
}

// The administrator shuts the database down for maintenance: the program never keeps the one
// attachment a shut-down database allows, so the administrator's next commands always work.
TEST_F(Reconnect, AShutDownDatabaseIsLeftToTheAdministrator) {
    dm.setReconnectPause(0ms);
    TAuftragskopf h = order();
    ASSERT_EQ(dm.StoreRecord(record(1), h, false).status, StoreStatus::Stored);
    shutDown();
    for (int satz : {2, 3, 4}) // each call tries to attach again: no pause
        EXPECT_EQ(dm.StoreRecord(record(satz), h, false).status, StoreStatus::Unavailable) << satz;
    EXPECT_FALSE(dm.CheckConnection());
    gfix({"-online", "single"});
    EXPECT_FALSE(dm.CheckConnection()) << "a database for one user is still the administrator's";
    gfix({"-shut", "full", "-force", "0"});
    bringOnline();
    EXPECT_TRUE(dm.CheckConnection());
    for (int satz : {2, 3, 4})
        EXPECT_EQ(dm.StoreRecord(record(satz), h, false).status, StoreStatus::Stored) << satz;
    EXPECT_EQ(stored().size(), 4);
    ASSERT_EQ(env.messages.errors.size(), 1) << env.messages.errors.join('|').toStdString();
}

// Writes refused by the database as a whole (here: made read-only by its administrator) are an
// outage, not a fault of each record: nothing goes to dump files, one message, and storing goes on
// once the database takes writes again.
TEST_F(Reconnect, ADatabaseThatRefusesAllWritesIsAnOutage) {
    dm.setReconnectPause(0ms);
    TAuftragskopf h = order();
    ASSERT_EQ(dm.StoreRecord(record(1), h, false).status, StoreStatus::Stored);
    shutDown(); // ends the program's attachment, so the mode can change
    bringOnline();
    gfix({"-mode", "read_only"});
    for (int satz : {2, 3, 4}) {
        const StoreResult r = dm.StoreRecord(record(satz), h, false);
        EXPECT_EQ(r.status, StoreStatus::Unavailable) << satz;
        EXPECT_TRUE(r.error.contains("read-only")) << r.error.toStdString();
    }
    EXPECT_FALSE(dm.databaseAvailable());
    EXPECT_TRUE(dumpFiles().isEmpty()) << dumpFiles().join(' ').toStdString();
    ASSERT_EQ(env.messages.errors.size(), 1) << env.messages.errors.join('|').toStdString();
    EXPECT_TRUE(env.messages.errors[0].startsWith("Datenbank nimmt keine Daten an"))
        << env.messages.errors[0].toStdString();

    // Switching the mode needs the database to itself: the program left it.
    gfix({"-mode", "read_write"});
    EXPECT_TRUE(dm.CheckConnection());
    for (int satz : {2, 3, 4})
        EXPECT_EQ(dm.StoreRecord(record(satz), h, false).status, StoreStatus::Stored) << satz;
    EXPECT_TRUE(dm.databaseAvailable());
    EXPECT_EQ(stored().size(), 4);
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    EXPECT_EQ(env.messages.errors.size(), 1);
}

// The strand program starts while its database is not there: it says so in German with the engine's
// text, waits, and on the first attachment completes what the start would have done.
TEST(DatabaseAtStart, AMissingDatabaseIsWaitedForAndTheStartCompletedLater) {
    DataSite env;
    TDMhtrb dm;
    dm.setWaitForDatabase(true);
    dm.setReconnectPause(0ms);
    ASSERT_NO_THROW(dm.DataModuleCreate());
    EXPECT_FALSE(dm.databaseAvailable());
    ASSERT_EQ(env.messages.errors.size(), 1);
    EXPECT_TRUE(
        env.messages.errors[0].startsWith("Datenbank beim Start nicht erreichbar: " + env.defaultDatabase()))
        << env.messages.errors[0].toStdString();
    EXPECT_TRUE(env.messages.errors[0].contains("<br>")) << "the engine's text follows";
    TAuftragskopf h;
    h.AUFTRAGKEY = 1;
    TMessdaten r;
    r.AUFTRAGKEY = 1;
    r.SATZNR = 1;
    r.ZEITPUNKT = 45352.5;
    EXPECT_EQ(dm.StoreRecord(r, h, false).status, StoreStatus::Unavailable);
    EXPECT_FALSE(dm.CheckConnection());
    EXPECT_FALSE(dm.Auftraege().isOpen());

    // The database appears, as an older one without the updates the programs ship.
    {
        fb::Connection c;
        c.create(env.params());
        ASSERT_TRUE(fb::ExecuteScript(c, schema::SchemaSql()).ok);
    }
    EXPECT_TRUE(dm.CheckConnection());
    EXPECT_TRUE(dm.databaseAvailable());
    EXPECT_TRUE(dm.Auftraege().isOpen());
    fb::Connection c;
    c.attach(env.params());
    QStringList shipped;
    for (const schema::DatabaseUpdate& u : schema::ShippedUpdates())
        shipped << u.name;
    EXPECT_EQ(schema::AppliedUpdates(c), shipped);
    EXPECT_EQ(dm.StoreRecord(r, h, false).status, StoreStatus::Stored);
    EXPECT_EQ(env.messages.errors.size(), 1) << env.messages.errors.join('|').toStdString();
}
