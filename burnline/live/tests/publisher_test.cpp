// The strand's live row against the simulated controller and a real database.
#include <strandlive/publisher.h>

#include <harness.h>
#include <live/livestate.h>

#include <QJsonArray>

using namespace strandtest;
using burnline::LivePublisher;

namespace {

LivePublisher::Database ThroughDataModule(StrandSite& s) {
    return {[&s] { return s.dm->databaseAvailable(); },
            [&s]() -> htrb::fb::Connection& { return s.dm->htrbDB(); }};
}

std::optional<htrb::live::LiveRow> RowOf(htrb::fb::Connection& c, const QString& strand) {
    for (const htrb::live::LiveRow& row : htrb::live::ReadLiveRows(c))
        if (row.strand == strand) return row;
    return std::nullopt;
}

QString Cell(StrandSite& s, const QString& name) {
    return s.strand->board().cells.value(name).text;
}

} // namespace

// The row says what the window shows: link, state label, order, progress and the nine positions.
TEST(LivePublisher, TheRowShowsWhatTheWindowShows) {
    StrandSite s;
    const int key = s.addOrder({.hours = 20, .firstCycleMin = 30, .cycleMin = 30});
    s.start();
    ASSERT_TRUE(s.waitOnline());
    s.run().select("T-0001");
    s.run().start();
    ASSERT_TRUE(
        WaitFor([&] { return s.order().ANZAHLDATENSAETZE >= 2 && s.strand->board().state.text == "AKTIV"; }));
    LivePublisher publisher(*s.strand, ThroughDataModule(s), 3600 * 1000);
    ASSERT_TRUE(publisher.publish());

    const std::optional<htrb::live::LiveRow> row = RowOf(s.conn, kStrand);
    ASSERT_TRUE(row);
    const QJsonObject data = row->data;
    EXPECT_EQ(data["strand"].toString(), kStrand);
    EXPECT_TRUE(data["online"].toBool());
    EXPECT_EQ(data["offlineSince"].toString(), "");
    EXPECT_EQ(data["state"].toString(), "AKTIV");
    EXPECT_EQ(data["stateColor"].toString(), "#00ff00");
    EXPECT_EQ(data["fault"].toString(), "");
    EXPECT_EQ(data["order"].toString(), "T-0001");
    EXPECT_EQ(data["orderKey"].toInt(), key);
    EXPECT_EQ(data["hoursTotal"].toDouble(), 20);
    EXPECT_GE(data["records"].toInt(), 2);
    EXPECT_LE(data["records"].toInt(), s.order().ANZAHLDATENSAETZE);
    EXPECT_GT(data["hoursRun"].toDouble(), 0);
    EXPECT_NEAR(data["hoursRun"].toDouble() + data["remainingHours"].toDouble(), 20, 1e-9);
    const QJsonArray positions = data["positions"].toArray();
    ASSERT_EQ(positions.size(), 9);
    for (int n = 1; n <= 9; ++n) {
        const QJsonObject p = positions[n - 1].toObject();
        EXPECT_EQ(p["position"].toInt(), n);
        EXPECT_FALSE(p["tc"].toString().isEmpty()) << n;
        EXPECT_FALSE(p["off"].toBool()) << n;
    }
    // The values are the window's texts (the board changes with every status answer, so the row is
    // compared with the board as it was written).
    const QJsonObject now = burnline::LiveStateOf(*s.strand, {});
    EXPECT_EQ(now["positions"].toArray()[2].toObject()["tc"].toString(), Cell(s, "t3"));
    EXPECT_EQ(now["positions"].toArray()[4].toObject()["iRrm"].toString(), Cell(s, "irrm5"));
    EXPECT_EQ(now["positions"].toArray()[8].toObject()["igNeg"].toString(), Cell(s, "igneg_09"));
}

// Link cut: the row says offline since when, with the window's "Offline" label.
TEST(LivePublisher, ALinkCutIsPublishedWithItsBeginning) {
    StrandSite s;
    s.start();
    ASSERT_TRUE(s.waitOnline());
    LivePublisher publisher(*s.strand, ThroughDataModule(s), 3600 * 1000);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    s.server.reset(); // the controller goes away
    ASSERT_TRUE(WaitFor([&] { return !s.strand->controller().online; }));
    ASSERT_TRUE(publisher.publish());
    const QJsonObject data = RowOf(s.conn, kStrand)->data;
    EXPECT_FALSE(data["online"].toBool());
    EXPECT_EQ(data["state"].toString(), "Offline");
    const QDateTime since = QDateTime::fromString(data["offlineSince"].toString(), Qt::ISODate);
    ASSERT_TRUE(since.isValid());
    EXPECT_GE(since, before);
}

// While the database refuses writes nothing is written and nothing is said; storage carries on.
TEST(LivePublisher, NothingIsWrittenOrSaidWhileTheDatabaseRefusesWrites) {
    StrandSite s;
    s.start();
    ASSERT_TRUE(s.waitOnline());
    htrb::fb::Connection gone; // not attached: every write fails
    struct Case {
        const char* name;
        LivePublisher::Database database;
    };
    const Case cases[] = {
        {"refusing writes",
         {[] { return false; }, [&s]() -> htrb::fb::Connection& { return s.dm->htrbDB(); }}},
        {"write fails", {[] { return true; }, [&gone]() -> htrb::fb::Connection& { return gone; }}},
    };
    for (const Case& c : cases) {
        LivePublisher publisher(*s.strand, c.database, 3600 * 1000);
        EXPECT_FALSE(publisher.publish()) << c.name;
        EXPECT_EQ(publisher.published(), 0) << c.name;
        EXPECT_FALSE(RowOf(s.conn, kStrand)) << c.name;
        EXPECT_TRUE(s.messages.errors.isEmpty()) << c.name;
    }
}

// The timer publishes by itself.
TEST(LivePublisher, TheRowIsRenewedRegularly) {
    StrandSite s;
    s.start();
    LivePublisher publisher(*s.strand, ThroughDataModule(s), 50);
    ASSERT_TRUE(WaitFor([&] { return publisher.published() >= 2; }));
    EXPECT_TRUE(RowOf(s.conn, kStrand));
}
