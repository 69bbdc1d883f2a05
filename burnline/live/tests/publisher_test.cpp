// The strand's live row against the simulated controller and a real database.
#include <strandlive/publisher.h>

#include <harness.h>
#include <live/livestate.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <data/dump.h>
#include <protocol/record.h>

using namespace strandtest;
using burnline::AlertFeed;
using burnline::LivePublisher;
using burnline::PositionEvents;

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

// A record answer of the controller as the link hands it on.
protocol::RecordAnswer RecordWith(int event, int position) {
    protocol::RecordAnswer answer;
    answer.number = 7;
    answer.time = QDateTime(QDate(2026, 12, 1), QTime(8, 0));
    answer.event = event;
    answer.eventPosition = position;
    return answer;
}

QJsonObject PositionOf(const QJsonObject& row, int n) {
    return row["positions"].toArray()[n - 1].toObject();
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

// The event text of each position comes from the records that name a position; other records leave it
// and a new order clears it.
TEST(PositionEvents, EachPositionKeepsTheTextOfItsLatestLimitEvent) {
    struct Step {
        const char* what;
        protocol::RecordAnswer record;
        int orderKey;
        int position;
        const char* text; // the position's text afterwards
    };
    using namespace protocol::Event;
    const Step steps[] = {
        {"temperature limit", RecordWith(TemperatureLimit, 1), 5, 1, "Grenzwertverletzung T[1]"},
        {"current limit, positive side", RecordWith(CurrentLimit, 105), 5, 5, "Grenzwertverletzung I+[5]"},
        {"gate current limit, negative side", RecordWith(GateCurrentLimit, 205), 5, 5,
         "Grenzwertverletzung Ig-[5]"},
        {"a storage cycle names no position", RecordWith(StorageCycle, 0), 5, 5,
         "Grenzwertverletzung Ig-[5]"},
        {"the first text stays", RecordWith(StorageCycle, 0), 5, 1, "Grenzwertverletzung T[1]"},
        {"a position beyond the plant", RecordWith(CurrentLimit, 110), 5, 1, "Grenzwertverletzung T[1]"},
        {"a new order", RecordWith(StorageCycle, 0), 6, 1, ""},
    };
    PositionEvents events;
    for (const Step& step : steps) {
        events.onRecord(step.record, step.orderKey);
        EXPECT_EQ(events.textOf(step.position), step.text) << step.what;
    }
    EXPECT_EQ(events.textOf(0), "");
    EXPECT_EQ(events.textOf(10), "");
}

// A position the controller switches off on a limit event: the row has it off, with the event's text.
TEST(LivePublisher, ASwitchedOffPositionCarriesTheControllersEvent) {
    SiteOptions options;
    options.controller.limitEventEveryHours = 1; // the first one: temperature limit at position 1
    options.controller.switchOffOnLimit = true;
    StrandSite s(options);
    s.addOrder({.hours = 100, .firstCycleMin = 30, .cycleMin = 30});
    s.start();
    ASSERT_TRUE(s.waitOnline());
    LivePublisher publisher(*s.strand, ThroughDataModule(s), 3600 * 1000);
    s.run().select("T-0001");
    s.run().start();
    QJsonObject row;
    ASSERT_TRUE(WaitFor([&] {
        if (!publisher.publish()) return false;
        row = RowOf(s.conn, kStrand)->data;
        return PositionOf(row, 1)["off"].toBool() && !PositionOf(row, 1)["event"].toString().isEmpty();
    }));
    EXPECT_EQ(PositionOf(row, 1)["event"].toString(), "Grenzwertverletzung T[1]");
    EXPECT_EQ(PositionOf(row, 3)["event"].toString(), "");
}

// The dump files of the strand's orders are counted with the time of the oldest; files of another
// strand's order, of an order that is gone and other files are not.
TEST(LivePublisher, TheRowCountsTheStrandsWaitingDumpFiles) {
    StrandSite s;
    const int ours = s.addOrder();
    const int theirs = s.addOrder({.messnr = "T-0002", .strang = "HTRB27_2"});
    s.start();
    LivePublisher publisher(*s.strand, ThroughDataModule(s), 3600 * 1000);
    QTemporaryDir folder;
    publisher.setDumpFolder(folder.path());

    ASSERT_TRUE(publisher.publish());
    EXPECT_EQ(RowOf(s.conn, kStrand)->data["dumpFiles"].toInt(), 0);
    EXPECT_EQ(RowOf(s.conn, kStrand)->data["dumpOldest"].toString(), "");

    const QDateTime now = QDateTime::currentDateTime();
    struct File {
        QString name;
        int minutesAgo;
    };
    const File files[] = {
        {QStringLiteral("F%1-3.txt").arg(ours), 10},      {QStringLiteral("F%1-4.txt").arg(ours), 45},
        {QStringLiteral("F%1-5.txt").arg(theirs), 90},    {QStringLiteral("F99999-1.txt"), 120},
        {QStringLiteral("F%1-6.txt.tmp").arg(ours), 150}, {QStringLiteral("Notiz.txt"), 150},
    };
    for (const File& f : files) {
        QFile file(folder.filePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\r\n");
        file.close(); // the write would give the file the time of its close
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(now.addSecs(-60 * f.minutesAgo), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(publisher.publish());
    const QJsonObject row = RowOf(s.conn, kStrand)->data;
    EXPECT_EQ(row["dumpFiles"].toInt(), 2);
    // the row's time has whole seconds
    EXPECT_LE(
        std::abs(
            QDateTime::fromString(row["dumpOldest"].toString(), Qt::ISODate).secsTo(now.addSecs(-45 * 60))),
        1);
    EXPECT_GE(row["dumpWaitingSeconds"].toInt(), 45 * 60);
    EXPECT_LT(row["dumpWaitingSeconds"].toInt(), 90 * 60);
}

// What the message area shows: each alert once when it is first seen and once when it ends.
TEST(AlertFeed, EachAlertIsShownOnceWhenItBeginsAndOnceWhenItEnds) {
    struct Step {
        std::map<int, QString> open;
        QList<AlertFeed::Line> lines;
    };
    const Step steps[] = {
        {{}, {}},
        {{{3, "S: Störung: Haube offen"}}, {{"Alarm: S: Störung: Haube offen", true}}},
        {{{3, "S: Störung: Haube offen"}}, {}},
        {{{3, "S: Störung: Haube offen"}, {5, "S: Position 2 abgeschaltet"}},
         {{"Alarm: S: Position 2 abgeschaltet", true}}},
        {{{5, "S: Position 2 abgeschaltet"}}, {{"S: Störung: Haube offen – behoben", false}}},
        {{{7, "S: Störung: Haube offen"}},
         {{"S: Position 2 abgeschaltet – behoben", false}, {"Alarm: S: Störung: Haube offen", true}}},
        {{}, {{"S: Störung: Haube offen – behoben", false}}},
    };
    AlertFeed feed;
    int n = 0;
    for (const Step& step : steps)
        EXPECT_EQ(feed.update(step.open), step.lines) << "step " << n++;
}

// The publisher reads the strand's open alerts back with each publication; another strand's are not its,
// nor the one that says the program itself is silent.
TEST(LivePublisher, TheStrandsAlertsAreNotedOnceWhenTheyBeginAndEnd) {
    StrandSite s;
    s.start();
    LivePublisher publisher(*s.strand, ThroughDataModule(s), 3600 * 1000);
    QStringList noted;
    QObject::connect(&publisher, &LivePublisher::alertNoted,
                     [&](const QString& text, bool begins) { noted << (begins ? "+" : "-") + text; });
    const auto raise = [&](int id, const QString& strand, const QString& kind, const QString& text) {
        Exec(s.conn, QStringLiteral("INSERT INTO ALARME (ALARMID, STRANG, ART, TEXT, BEGINN) VALUES "
                                    "(%1, '%2', '%3', '%4', CURRENT_TIMESTAMP)")
                         .arg(id)
                         .arg(strand, kind, text));
    };
    raise(1, kStrand, "Stoerung", "HTRB27_1: Störung: Haube offen");
    raise(2, "HTRB27_2", "Stoerung", "HTRB27_2: Störung: Haube offen");
    // left open from before this program started: it runs now, as it sees itself
    raise(3, kStrand, "Strangprogramm", "HTRB27_1: Strangprogramm meldet sich nicht");
    ASSERT_TRUE(publisher.publish());
    ASSERT_TRUE(publisher.publish());
    EXPECT_EQ(noted, QStringList{"+Alarm: HTRB27_1: Störung: Haube offen"});
    Exec(s.conn, "UPDATE ALARME SET ENDE = CURRENT_TIMESTAMP WHERE ALARMID = 1");
    ASSERT_TRUE(publisher.publish());
    ASSERT_TRUE(publisher.publish());
    EXPECT_EQ(noted, (QStringList{"+Alarm: HTRB27_1: Störung: Haube offen",
                                  "-HTRB27_1: Störung: Haube offen – behoben"}));
}
