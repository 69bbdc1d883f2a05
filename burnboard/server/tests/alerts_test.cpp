// The alert watcher's rules as steps of a story, the command that delivers them, and their journal.
#include "httpclient.h"

#include <backup/backup.h>
#include <boardserver/service.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <htrbtest/db.h>
#include <live/livestate.h>
#include <schema/tempdb.h>

using namespace board;
using namespace htrb;
using namespace boardtest;
using htrbtest::Rows;

namespace {

// A strand as /api/strands shows it; `off` lists switched-off positions.
QJsonObject Strand(const QString& name, bool running = true, bool online = true, const QString& fault = {},
                   QList<int> off = {}, const QString& orderState = "Versuch aktiv") {
    // Nine positions, numbered 1 to 9, each off exactly when listed; no measured values are set.
    QJsonArray positions;
    for (int n = 1; n <= 9; ++n)
        positions.append(QJsonObject{{"position", n}, {"off", off.contains(n)}});
    // The order is always "T-1", so texts naming the order show that number.
    return {{"strand", name}, {"name", name},   {"running", running},       {"online", online},
            {"fault", fault}, {"order", "T-1"}, {"orderState", orderState}, {"positions", positions}};
}

// The strand with the controller's event text at position `n`.
QJsonObject WithEvent(QJsonObject strand, int n, const QString& text) {
    // n counts from 1; Qt's JSON accessors hand out copies, so the position, then the array, then
    // the strand are each written back.
    QJsonArray positions = strand["positions"].toArray();
    QJsonObject position = positions[n - 1].toObject();
    position["event"] = text;
    positions[n - 1] = position;
    strand["positions"] = positions;
    return strand;
}

// The strand with dump files waiting, the oldest since 21:50 on the story's day.
QJsonObject WithDumps(QJsonObject strand, int count, int waitingMinutes) {
    // The oldest file dates from 21:50, ten minutes before the story starts, and is empty when
    // none wait; the wait is given in minutes and stored in seconds.
    strand["dumpFiles"] = count;
    strand["dumpOldest"] = count > 0 ? "2026-12-12T21:50:00" : "";
    strand["dumpWaitingSeconds"] = waitingMinutes * 60;
    return strand;
}

// Renders notices as the steps expect them, one per line: "+" for Begins, "-" for Ends, "!" for
// any other phase, then strand, kind and text. An installation notice has an empty strand, hence
// "+ Datenbank ...".
QString Said(const QList<Notice>& notices) {
    QStringList lines;
    for (const Notice& n : notices)
        lines << (n.phase == Notice::Phase::Begins ? "+"
                  : n.phase == Notice::Phase::Ends ? "-"
                                                   : "!") +
                     n.strand + " " + n.kind + " " + n.text;
    return lines.join('\n');
}

// One evaluation of a story: the strands shown at `minute` after the start, and whether the
// database was reachable.
struct Step {
    int minute;
    QJsonArray strands;
    bool databaseOk;
    const char* said; // the notices of this step, one per line: +begins -ends !reminds, strand, kind, text
};

// One watcher serves the whole story, so its state carries from step to step. Steps may share a
// minute; a mismatch names the story and the minute.
void Tell(const char* story, const std::vector<Step>& steps, AlertSettings settings = {}) {
    AlertWatcher watcher(settings);
    // A fixed start at 22:00 keeps the times in "seit ..." texts predictable: minute 1 is 22:01.
    const QDateTime start(QDate(2026, 12, 12), QTime(22, 0));
    for (const Step& step : steps)
        EXPECT_EQ(Said(watcher.evaluate(step.strands, step.databaseOk, start.addSecs(step.minute * 60))),
                  step.said)
            << story << ", minute " << step.minute;
}

} // namespace

// The fault begins at minute 1, is silent at minute 2 while unchanged, and ends at minute 3 with
// its text plus " – behoben".
TEST(AlertWatcher, EachAlertBeginsOnceAndEndsOnce) {
    const QJsonArray calm{Strand("S1"), Strand("S2")};
    Tell("controller fault", {{0, calm, true, ""},
                              {1,
                               {Strand("S1", true, true, "Haube offen"), Strand("S2")},
                               true,
                               "+S1 Stoerung S1: Störung: Haube offen"},
                              {2, {Strand("S1", true, true, "Haube offen"), Strand("S2")}, true, ""},
                              {3, calm, true, "-S1 Stoerung S1: Störung: Haube offen – behoben"}});
    // Position 9, off without an event from the first step, never raises anything. Position 4,
    // switched off with its event, begins at once and ends once the strand shows every position
    // on.
    Tell("position switched off with the controller's event; an empty position is none",
         {{0, {Strand("S1", true, true, {}, {9})}, true, ""},
          {1,
           {WithEvent(Strand("S1", true, true, {}, {4, 9}), 4, "Grenzwertverletzung I+[4]")},
           true,
           "+S1 Position S1: Position 4 abgeschaltet: Grenzwertverletzung I+[4]"},
          {2, {WithEvent(Strand("S1", true, true, {}, {4, 9}), 4, "Grenzwertverletzung I+[4]")}, true, ""},
          {3,
           {Strand("S1")},
           true,
           "-S1 Position S1: Position 4 abgeschaltet: Grenzwertverletzung I+[4] – behoben"}});
    // A position already off at the first evaluation still raises its alert when the event comes
    // with it.
    Tell("a position switched off before the board first saw it",
         {{0,
           {WithEvent(Strand("S1", true, true, {}, {1, 9}), 1, "Grenzwertverletzung T[1]")},
           true,
           "+S1 Position S1: Position 1 abgeschaltet: Grenzwertverletzung T[1]"}});
    // The record with the event may follow the status that shows the position off: the alert waits for
    // it a minute, and goes out without it after that.
    Tell("the event comes a little later",
         {{0, {Strand("S1")}, true, ""},
          {1, {Strand("S1", true, true, {}, {2})}, true, ""},
          {1,
           {WithEvent(Strand("S1", true, true, {}, {2}), 2, "Grenzwertverletzung T[2]")},
           true,
           "+S1 Position S1: Position 2 abgeschaltet: Grenzwertverletzung T[2]"}});
    // Without an event the alert waits one minute from when the position was first seen off, then
    // begins with that time, 22:01.
    Tell("no event comes", {{0, {Strand("S1")}, true, ""},
                            {1, {Strand("S1", true, true, {}, {2})}, true, ""},
                            {2,
                             {Strand("S1", true, true, {}, {2})},
                             true,
                             "+S1 Position S1: Position 2 abgeschaltet seit 12.12.2026 22:01"}});
    // The finished order is said once; the same state at minute 2 gives nothing.
    Tell("order finished", {{0, calm, true, ""},
                            {1,
                             {Strand("S1", true, true, {}, {}, "Versuch beendet")},
                             true,
                             "+S1 Beendet S1: Versuch beendet (Mess-Nr. T-1)"},
                            {2, {Strand("S1", true, true, {}, {}, "Versuch beendet")}, true, ""}});
    // With the default settings, the link down since 22:00 says nothing at minute 4 and begins at
    // minute 5; it ends as soon as the link is back.
    Tell("link down only after its minutes",
         {{0, {Strand("S1", true, false)}, true, ""},
          {4, {Strand("S1", true, false)}, true, ""},
          {5,
           {Strand("S1", true, false)},
           true,
           "+S1 Offline S1: keine Verbindung zur Steuerung seit 12.12.2026 22:00"},
          {6,
           {Strand("S1", true, true)},
           true,
           "-S1 Offline S1: keine Verbindung zur Steuerung seit 12.12.2026 22:00 – behoben"}});
    // The link back at minute 2 restarts the wait, so down again at minute 6 is a new wait with no
    // alert yet.
    Tell("a short link cut is none", {{0, {Strand("S1", true, false)}, true, ""},
                                      {2, {Strand("S1")}, true, ""},
                                      {6, {Strand("S1", true, false)}, true, ""}});
    // A strand program that stops publishing says nothing about its controller: its fault stays open.
    Tell("strand program silent",
         {{0, {Strand("S1", true, true, "Haube offen")}, true, "+S1 Stoerung S1: Störung: Haube offen"},
          {1,
           {Strand("S1", false, true, "Haube offen")},
           true,
           "+S1 Strangprogramm S1: Strangprogramm meldet sich nicht"},
          {2, {Strand("S1", false, true, "Haube offen")}, true, ""},
          {3,
           {Strand("S1")},
           true,
           "-S1 Stoerung S1: Störung: Haube offen – behoben\n"
           "-S1 Strangprogramm S1: Strangprogramm meldet sich nicht – behoben"}});
    // The database alert belongs to the installation: it begins five minutes after the first
    // failed step and ends at the first good one.
    Tell("database away",
         {{0, calm, false, ""},
          {4, calm, false, ""},
          {5, calm, false, "+ Datenbank Datenbank nicht erreichbar seit 12.12.2026 22:00"},
          {7, calm, true, "- Datenbank Datenbank nicht erreichbar seit 12.12.2026 22:00 – behoben"}});
}

// Dump files: one alert once the oldest waits longer than Dump_Minuten, ended only when none wait.
TEST(AlertWatcher, DumpFilesWaitingTooLongAreOneAlertUntilNoneWait) {
    // The text keeps the count from the step it began at, 2, and the end notice repeats it,
    // although 3 and then 1 waited in between.
    const char* begins =
        "+S1 Dumpdateien S1: 2 Dumpdatei(en) warten auf den Nachtrag (älteste von 12.12.2026 21:50)";
    // 29 minutes of waiting is not yet enough, 30 is; a wait of one minute at minute 6, after none
    // waited, starts nothing new.
    Tell("dump files",
         {{0, {WithDumps(Strand("S1"), 1, 5)}, true, ""},
          {1, {WithDumps(Strand("S1"), 2, 29)}, true, ""},
          {2, {WithDumps(Strand("S1"), 2, 30)}, true, begins},
          {3, {WithDumps(Strand("S1"), 3, 31)}, true, ""},
          // the oldest was taken in, a newer one still waits: the alert holds
          {4, {WithDumps(Strand("S1"), 1, 2)}, true, ""},
          {5,
           {WithDumps(Strand("S1"), 0, 0)},
           true,
           "-S1 Dumpdateien S1: 2 Dumpdatei(en) warten auf den Nachtrag (älteste von 12.12.2026 21:50) – "
           "behoben"},
          {6, {WithDumps(Strand("S1"), 1, 1)}, true, ""}});
    // Thresholds may be fractional: with half a minute, a wait of 0 gives nothing and 1 minute
    // begins the alert.
    Tell("decimal minutes",
         {{0, {WithDumps(Strand("S1"), 1, 0)}, true, ""},
          {1,
           {WithDumps(Strand("S1"), 1, 1)},
           true,
           "+S1 Dumpdateien S1: 1 Dumpdatei(en) warten auf den Nachtrag (älteste von 12.12.2026 21:50)"}},
         {.dumpMinutes = 0.5});
    // With half a minute, a link down at 22:00 is an alert one minute later.
    Tell("link down after half a minute",
         {{0, {Strand("S1", true, false)}, true, ""},
          {1,
           {Strand("S1", true, false)},
           true,
           "+S1 Offline S1: keine Verbindung zur Steuerung seit 12.12.2026 22:00"}},
         {.offlineMinutes = 0.5});
}

// With reminderHours 1 the open fault is recalled at minutes 60 and 120, not at 59 or 119, with
// "Erinnerung: " before its text.
TEST(AlertWatcher, AnOpenAlertIsRecalledEveryReminderInterval) {
    const QJsonArray fault{Strand("S1", true, true, "Haube offen")};
    Tell("reminders",
         {{0, fault, true, "+S1 Stoerung S1: Störung: Haube offen"},
          {59, fault, true, ""},
          {60, fault, true, "!S1 Stoerung Erinnerung: S1: Störung: Haube offen"},
          {119, fault, true, ""},
          {120, fault, true, "!S1 Stoerung Erinnerung: S1: Störung: Haube offen"}},
         {.reminderHours = 1});
}

// databaseMinutes 0 opens the database alert at the first failed evaluation. S1 shows its fault
// and that alert, S2 only the database alert: installation alerts appear for every strand. The
// fault stays open although the second evaluation listed no strands.
TEST(AlertWatcher, TheBoardShowsAStrandsAlertsAndThoseOfTheInstallation) {
    AlertWatcher watcher({.databaseMinutes = 0});
    const QDateTime now = QDateTime::currentDateTime();
    watcher.evaluate({Strand("S1", true, true, "Haube offen"), Strand("S2")}, true, now);
    watcher.evaluate({}, false, now);
    EXPECT_EQ(watcher.openFor("S1").size(), 2);
    EXPECT_EQ(watcher.openFor("S2").size(), 1);
    EXPECT_EQ(watcher.openFor("S2")[0].toObject()["kind"].toString(), "Datenbank");
}

namespace {

// A command that records what it got: environment and standard input, one block per call. With a
// "fail" file present it fails (and removes the file).
struct Recorder {
    // The script exits with 3 and removes "fail" when that file is there. Otherwise it appends a
    // bracketed header of the four HTRB_ALARM_ variables, separated by "|", followed by its
    // standard input.
    Recorder() {
        QFile script(dir.filePath("record.sh"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "if [ -e \"$1/fail\" ]; then rm \"$1/fail\"; exit 3; fi\n"
            "{ echo \"[$HTRB_ALARM_STRANG|$HTRB_ALARM_ART|$HTRB_ALARM_TEXT|$HTRB_ALARM_ZEIT]\"; cat; } "
            ">> \"$1/received\"\n");
    }
    // Script and folder are quoted because the folder's name holds a space.
    QString command() const { return "/bin/sh \"" + dir.filePath("record.sh") + "\" \"" + dir.path() + "\""; }
    // Empty until some call has appended a block.
    QString received() const {
        QFile f(dir.filePath("received"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Creating the file is enough; the QFile closes when the temporary goes away.
    void failNext() const { QFile(dir.filePath("fail")).open(QIODevice::WriteOnly); }
    // The folder, script and records are removed with the Recorder.
    QTemporaryDir dir{QDir::tempPath() +
                      "/board recorder XXXXXX"}; // a space: the line is split as a launcher does
};

// Checks done every 5 ms, up to 4000 times (about 20 s), inside WhileServing, and returns false
// rather than hang when it never holds.
bool Until(const std::function<bool()>& done) {
    return WhileServing<bool>([&done] {
        for (int i = 0; i < 4000; ++i) {
            if (done()) return true;
            QThread::msleep(5);
        }
        return false;
    });
}

// The notice the sender tests deliver; its time, 22:00:05, is what the command sees as
// HTRB_ALARM_ZEIT in ISO form.
const Notice kFault{Notice::Phase::Begins,
                    "k",
                    "STRANG_1",
                    "Stoerung",
                    "STRANG_1: Störung: Haube offen",
                    QDateTime(QDate(2026, 12, 12), QTime(22, 0, 5))};

} // namespace

// Expected: the header line, then the notice's text as standard input with a newline after it.
TEST(AlertSender, TheCommandGetsTheTextOnStandardInputAndInItsEnvironment) {
    Recorder r;
    AlertSender sender(r.command(), {.retryMs = 10});
    sender.send(kFault);
    ASSERT_TRUE(Until([&] { return sender.delivered() == 1; }));
    EXPECT_EQ(r.received(), "[STRANG_1|Stoerung|STRANG_1: Störung: Haube offen|2026-12-12T22:00:05]\n"
                            "STRANG_1: Störung: Haube offen\n");
}

// The first run exits with 3 and removes "fail", so the retry after 10 ms succeeds. The second
// notice waits behind the first, giving one failure, two deliveries and the begin before the end.
TEST(AlertSender, AFailedCommandIsTriedAgainAndTheNoticesKeepTheirOrder) {
    Recorder r;
    r.failNext();
    AlertSender sender(r.command(), {.retryMs = 10});
    Notice second = kFault;
    second.phase = Notice::Phase::Ends;
    second.text = "STRANG_1: Störung: Haube offen – behoben";
    sender.send(kFault); // returns at once: the command runs in the background
    sender.send(second);
    ASSERT_TRUE(Until([&] { return sender.delivered() == 2; }));
    EXPECT_EQ(sender.failures(), 1);
    const QString got = r.received();
    // The end text continues after "Haube offen" with " – behoben", so only the begin block
    // matches this.
    EXPECT_EQ(got.count("Haube offen\n"), 1); // the first notice once, after its retry
    EXPECT_EQ(got.count("Haube offen – behoben\n"), 1);
    EXPECT_LT(got.indexOf("Haube offen\n"), got.indexOf("behoben\n"));
}

// A command that cannot start and one that outlives limitMs of 200 ms each count as failed
// attempts; after two attempts the notice is dropped unsent.
TEST(AlertSender, ACommandThatCannotStartOrHangsIsGivenUpAfterItsAttempts) {
    struct Case {
        const char* name;
        QString command;
    };
    const Case cases[] = {{"missing", "/nonexistent/alarm-command"}, {"hangs", "/bin/sleep 60"}};
    for (const Case& c : cases) {
        AlertSender sender(c.command, {.retryMs = 10, .limitMs = 200, .attempts = 2});
        sender.send(kFault);
        // Right after send the notice is still waiting: delivery never happens inside send.
        EXPECT_EQ(sender.waiting(), 1) << c.name;
        ASSERT_TRUE(Until([&] { return sender.waiting() == 0; })) << c.name;
        EXPECT_EQ(sender.failures(), 2) << c.name;
        EXPECT_EQ(sender.delivered(), 0) << c.name;
    }
}

// The board's round against a real database: an alert appears on the board, goes to the command and
// into ALARME; its end closes the row and sends "behoben".
TEST(BoardService, AnAlertIsShownSentAndKept) {
    Recorder r;
    schema::TempDatabase db;
    htrb::fb::Connection c;
    c.attach(db.params());
    // The service's database is the test's open connection; its open step does nothing.
    BoardService service({[] {}, [&c]() -> htrb::fb::Connection& { return c; }}, {}, r.command(),
                         {.retryMs = 10});
    // The strand is published as the live row the model reads on its next refresh.
    ASSERT_TRUE(live::WriteLiveRow(c, "STRANG_1", Strand("STRANG_1", true, true, "Haube offen")));
    // One round shows the fault on the board, opens a row in ALARME with ENDE still null and hands
    // the notice to the command.
    service.tick();
    const QJsonArray shown = service.model().strands()[0]["alerts"].toArray();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]["text"].toString(), "STRANG_1: Störung: Haube offen");
    QList<QVariantList> rows = Rows(c, "SELECT STRANG, ART, TEXT, ENDE FROM ALARME");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mid(0, 3), QVariantList({"STRANG_1", "Stoerung", "STRANG_1: Störung: Haube offen"}));
    EXPECT_TRUE(rows[0][3].isNull());

    // A calm strand ends the alert: the same row gets its ENDE and no new row appears.
    ASSERT_TRUE(live::WriteLiveRow(c, "STRANG_1", Strand("STRANG_1")));
    service.tick();
    EXPECT_TRUE(service.model().strands()[0]["alerts"].toArray().isEmpty());
    rows = Rows(c, "SELECT ENDE FROM ALARME");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows[0][0].isNull());
    // Delivery runs in the background, hence Until. The first header starts the file and only the
    // second follows a newline, so one "\n[" means exactly two blocks.
    ASSERT_TRUE(Until([&] { return service.sender().delivered() == 2; }));
    EXPECT_EQ(r.received().count("\n["), 1);
    EXPECT_TRUE(r.received().contains("Haube offen – behoben\n"));
}

// With the database away the round goes on; the database alert is kept once the database is back.
TEST(BoardService, ADatabaseOutageIsAnAlertKeptAfterwards) {
    schema::TempDatabase db;
    htrb::fb::Connection c;
    c.attach(db.params());
    // A five-minute database threshold and no alert command.
    BoardService service({[] {}, [&c]() -> htrb::fb::Connection& { return c; }}, {.databaseMinutes = 5}, {});
    const QDateTime t0 = QDateTime::currentDateTime();
    // Detaching makes the next refresh fail.
    c.detach();
    service.tick(t0);
    EXPECT_FALSE(service.databaseOk());
    // Five minutes after the first failure the alert opens; its row cannot be written yet and
    // waits in the journal.
    service.tick(t0.addSecs(300));
    EXPECT_EQ(service.watcher().open().size(), 1u);
    EXPECT_EQ(service.journal().waiting(), 1);
    c.attach(db.params());
    // With the database back, the round ends the alert and writes the waiting row, already closed.
    service.tick(t0.addSecs(360));
    EXPECT_TRUE(service.databaseOk());
    EXPECT_EQ(service.journal().waiting(), 0);
    const QList<QVariantList> rows = Rows(c, "SELECT ART, ENDE FROM ALARME");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], "Datenbank");
    EXPECT_FALSE(rows[0][1].isNull());
}

// A board that starts again takes over the alerts its previous run left open: those still holding get no
// second row, those that ended while no board ran are closed at once, and the rest close when they end.
TEST(BoardService, ARestartedBoardResumesTheAlertsStillOpen) {
    schema::TempDatabase db;
    htrb::fb::Connection c;
    c.attach(db.params());
    const BoardService::Database database{[] {}, [&c]() -> htrb::fb::Connection& { return c; }};
    const QDateTime t0 = QDateTime::currentDateTime();
    auto write = [&c](const QJsonObject& strand) {
        ASSERT_TRUE(live::WriteLiveRow(c, strand["strand"].toString(), strand));
    };
    auto rowsOpen = [&c] {
        return Rows(c, "SELECT STRANG, ART FROM ALARME WHERE ENDE IS NULL ORDER BY STRANG, ART");
    };
    {
        // The first board lives in its own scope and is gone before the second starts, as a
        // stopped board would be.
        BoardService first(database, {}, {});
        write(Strand("S1"));
        write(Strand("S2", true, true, "Übertemperatur"));
        // At t0 S2's fault opens; a minute later S1 adds its fault and position 4 with its event,
        // three open rows in all.
        first.tick(t0);
        write(WithEvent(Strand("S1", true, true, "Haube offen", {4}), 4, "Grenzwertverletzung T[4]"));
        first.tick(t0.addSecs(60));
        ASSERT_EQ(rowsOpen().size(), 3);
    }
    // S2 becomes calm while no board runs.
    write(Strand("S2"));

    BoardService second(database, {}, {});
    // The second board's first round closes S2's row at once and takes over S1's two without new
    // rows. Their start, t0 + 60 s, comes from the rows.
    second.tick(t0.addSecs(600));
    EXPECT_EQ(Rows(c, "SELECT COUNT(*) FROM ALARME")[0][0].toInt(), 3);
    EXPECT_EQ(rowsOpen(), QList<QVariantList>({{"S1", "Position"}, {"S1", "Stoerung"}}));
    ASSERT_EQ(second.watcher().open().size(), 2u);
    for (const auto& [key, alert] : second.watcher().open())
        EXPECT_EQ(alert.since.secsTo(t0.addSecs(60)), 0) << key.toStdString();
    // Taken-over alerts are on the board from that first round.
    EXPECT_EQ(second.model().strands()[0]["alerts"].toArray().size(), 2);

    // A further round with nothing changed adds no row.
    second.tick(t0.addSecs(602));
    EXPECT_EQ(Rows(c, "SELECT COUNT(*) FROM ALARME")[0][0].toInt(), 3);
    write(Strand("S1"));
    // S1 calm again closes both remaining rows and leaves the watcher with nothing open.
    second.tick(t0.addSecs(604));
    EXPECT_TRUE(rowsOpen().isEmpty());
    EXPECT_TRUE(second.watcher().open().empty());
}

// A database that still reads but takes no writes (set read-only, as an administrator's gfix does) is an
// alert of its own once it lasts; it ends when writes work again and the waiting rows are then kept.
TEST(BoardService, ADatabaseThatRefusesWritesIsAnAlert) {
    schema::TempDatabase db;
    htrb::fb::Connection c;
    c.attach(db.params());
    // Detaches, switches the database's mode with gfix and attaches again; the test needs gfix on
    // the path.
    auto mode = [&](const char* m) {
        c.detach();
        QProcess gfix; // the engine settings are in this process's environment since the attach
        gfix.start("gfix", {"-user", "SYSDBA", "-mode", m, db.path()});
        ASSERT_TRUE(gfix.waitForFinished(60000));
        ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
        c.attach(db.params());
    };
    BoardService service({[] {}, [&c]() -> htrb::fb::Connection& { return c; }}, {.databaseMinutes = 5}, {});
    const QDateTime t0 = QDateTime::currentDateTime();
    service.tick(t0);
    EXPECT_TRUE(service.watcher().open().empty());

    mode("read_only");
    // One minute read-only: reads still work, so the database counts as reachable and no alert is
    // open yet.
    service.tick(t0.addSecs(60));
    EXPECT_TRUE(service.databaseOk());
    EXPECT_TRUE(service.watcher().open().empty());
    // Five minutes after the refusal was first seen, at 60 s, the alert opens; its row waits
    // because writes are refused.
    service.tick(t0.addSecs(360));
    ASSERT_EQ(service.watcher().open().size(), 1u);
    EXPECT_EQ(service.watcher().open().begin()->second.text.left(30), "Datenbank nimmt keine Daten an");
    EXPECT_EQ(service.journal().waiting(), 1);

    mode("read_write");
    // Writable again: the alert ends and its waiting row is written, closed, under the kind
    // "Datenbank".
    service.tick(t0.addSecs(420));
    EXPECT_TRUE(service.watcher().open().empty());
    EXPECT_EQ(service.journal().waiting(), 0);
    const QList<QVariantList> rows = Rows(c, "SELECT ART, ENDE FROM ALARME");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], "Datenbank");
    EXPECT_FALSE(rows[0][1].isNull());
}

// The backups of the board's machine: none, a fresh one, one grown too old, a failed one; each trouble is
// one installation-wide alert that ends when a good backup is there.
TEST(BoardService, BackupTroubleIsAnAlertOfTheInstallation) {
    Recorder r;
    schema::TempDatabase db;
    htrb::fb::Connection c;
    c.attach(db.params());
    QTemporaryDir folder;
    BoardService service({[] {}, [&c]() -> htrb::fb::Connection& { return c; }}, {}, r.command(),
                         {.retryMs = 10});
    // Backups are judged from this folder on every round.
    service.watchBackups(folder.path());
    const QDateTime start(QDate(2026, 12, 12), QTime(3, 0));
    // Creates an empty backup file named for time t.
    auto backupAt = [&](const QDateTime& t) {
        QFile f(QDir(folder.path()).filePath(htrb::backup::BackupFileName("HTRB.fdb", t)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    auto open = [&] { return Rows(c, "SELECT ART, TEXT FROM ALARME WHERE ENDE IS NULL"); };

    // An empty folder means no backup at all: one open "Sicherung" alert.
    service.tick(start);
    ASSERT_EQ(open().size(), 1);
    EXPECT_EQ(open()[0], QVariantList({"Sicherung", "Datensicherung: Keine Sicherung"}));

    backupAt(start.addSecs(60));
    // A backup from a minute before ends it.
    service.tick(start.addSecs(120));
    EXPECT_TRUE(open().isEmpty());
    // Two days without a newer backup opens a new row with the age in its text.
    service.tick(start.addDays(2).addSecs(120)); // two days later without a newer backup
    ASSERT_EQ(open().size(), 1);
    EXPECT_EQ(open()[0][1], "Datensicherung: Letzte Sicherung vor 2 Tagen");

    backupAt(start.addDays(2).addSecs(150));
    service.tick(start.addDays(2).addSecs(180));
    EXPECT_TRUE(open().isEmpty());
    // The failure note holds the failure's time on its first line and the tool's message after it,
    // newer than the last good backup.
    QFile note(QDir(folder.path()).filePath(htrb::backup::kFailureNote));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(start.addDays(3).toString(Qt::ISODate).toUtf8() + "\ngbak: Fehler\n");
    note.close();
    service.tick(start.addDays(3).addSecs(60));
    ASSERT_EQ(open().size(), 1);
    EXPECT_EQ(open()[0][1], "Datensicherung: Letzte Sicherung fehlgeschlagen");
    // No backup, too old and failed each kept a row of their own, three in all.
    EXPECT_EQ(Rows(c, "SELECT COUNT(*) FROM ALARME")[0][0].toInt(), 3);

    // A machine without the folder says nothing about backups.
    BoardService elsewhere({[] {}, [&c]() -> htrb::fb::Connection& { return c; }}, {}, r.command(),
                           {.retryMs = 10});
    // A folder that does not exist skips the backup check, so even with no backup anywhere nothing
    // opens.
    elsewhere.watchBackups(folder.path() + "/fehlt");
    elsewhere.tick(start);
    EXPECT_TRUE(elsewhere.watcher().open().empty());
}
