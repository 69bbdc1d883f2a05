// Operator commands against the simulated controller: refusals change nothing and say why in German;
// the scheduled start goes out once its time has passed; manual values reach the controller and the
// configuration exactly as the fields show them.
#include "harness.h"

#include <qzlib/ini.h>

#include <QFile>
#include <QFileInfo>
#include <chrono>

using namespace strandtest;
using burnline::RunControl;

namespace {

// SetUp adds three orders: the default one, whose key is kept; one for strand HTRB28_1; and one
// whose status is "Versuch beendet". The clock lambda captures this, so a test moves time by
// assigning to clock, and the strand sees the new value the next time it reads the time.
class StrandControl : public ::testing::Test {
protected:
    void SetUp() override {
        key = s.addOrder();
        s.addOrder({.messnr = "T-FREMD", .strang = "HTRB28_1"});
        s.addOrder({.messnr = "T-ALT", .status = "Versuch beendet"});
        s.start();
        s.strand->setClock([this] { return clock; });
        s.recordTelegrams(telegrams);
        // ASSERT here ends the test at once if the link never comes online.
        ASSERT_TRUE(s.waitOnline());
    }
    // Telegrams sent since the last call, without the link's own polling and record requests.
    QStringList commandsSent() {
        // Drops "Z;", "D;" and every telegram starting with 'T'. The list is cleared afterwards,
        // so each call returns only what went out since the previous call.
        QStringList commands;
        for (const QString& t : std::as_const(telegrams))
            if (t != "Z;" && t != "D;" && !t.startsWith('T')) commands << t;
        telegrams.clear();
        return commands;
    }
    // Counts per telegram letter on the server side, independent of the recorded list and of
    // commandsSent() clearing it.
    int sent(char letter) const { return s.server->telegramsReceived(letter); }
    // Selects and starts the fixture's order, then waits until the controller reports that order's
    // key and a state at or past PreRun. The int casts compare the states by their enumerator
    // order.
    void startNow() {
        s.run().select("T-0001");
        s.run().start();
        ASSERT_TRUE(WaitFor(
            [this] { return s.reported().orderKey == key && int(s.reported().order) >= int(sim::PreRun); }));
    }
    const burnline::TBoard& board() const { return s.strand->board(); }

    StrandSite s;
    int key = 0;
    QDateTime clock = QDateTime::currentDateTime();
    QStringList telegrams;
};

// The configuration telegram expected right after each STOP command in the run-buttons test; it is
// compared as literal text.
const char* const kConfigTelegram = "I300,110,50,3000,1500,1500,50,0,0;";

TEST_F(StrandControl, RefusedSelectionsSayWhyAndKeepTheCurrentOrder) {
    // T-FREMD belongs to another strand and is left out of the list, while T-ALT is listed even
    // though it is finished; it is refused only when selected.
    EXPECT_EQ(board().orderList, QStringList({"T-0001", "T-ALT"})); // the strand's orders only
    struct Case {
        const char* messnr;
        const char* message;
    };
    // An order number that does not exist gets the same message as another strand's order. The
    // messages are compared exactly, including the trailing blank.
    const Case cases[] = {
        {"T-FREMD", "Auftrags ist nicht für HTRB27_1 vorgesehen"},
        {"T-ALT", "Auftrag nicht freigeben oder schon in Arbeit "},
        {"T-GIBTESNICHT", "Auftrags ist nicht für HTRB27_1 vorgesehen"},
    };
    // Each refusal must leave no order chosen (key 0), an empty selector, the error panel visible
    // and Start disabled.
    for (const Case& c : cases) {
        s.run().select(c.messnr);
        EXPECT_EQ(board().errorText, QString::fromUtf8(c.message)) << c.messnr;
        EXPECT_TRUE(board().errorVisible);
        EXPECT_EQ(s.strand->currentOrder().AUFTRAGKEY, 0) << c.messnr;
        EXPECT_TRUE(board().selector.isEmpty());
        EXPECT_FALSE(board().controls.StartAuftragBtn);
    }
    s.run().select("T-0001");
    EXPECT_EQ(s.strand->currentOrder().AUFTRAGKEY, key);
    EXPECT_EQ(board().orderTexts.value("AnzVersuchsnr"), "T-0001");
    EXPECT_DOUBLE_EQ(s.strand->setpoints().values().Sollspannungpos, 960); // 1200 V at 80 %
    EXPECT_TRUE(board().controls.StartAuftragBtn);
}

TEST_F(StrandControl, CommandsThatDoNotFitTheControllerStateAreRefusedAndSendNothing) {
    // startNow leaves the order running on the controller, and the single S telegram counted so
    // far is the baseline.
    startNow();
    ASSERT_EQ(sent('S'), 1);
    struct Case {
        const char* name;
        // A pointer to a RunControl member lets one loop issue each command. The letter is the
        // telegram that command would send, and its count must not change.
        void (RunControl::*command)();
        const char* message;
        char letter;
    };
    const Case cases[] = {
        {"start while running", &RunControl::start, "Auftrag T-0001 noch in Bearbeitung!", 'S'},
        {"manual values while held", &RunControl::applySetpoints,
         "Auftrag T-0001<BR>muss zuerst beendet werden", 'C'},
        {"HV mode while held", &RunControl::toggleHvMode, "Auftrag T-0001<BR>muss zuerst beendet werden",
         'Q'},
        {"continue while running", &RunControl::continueRun, "Auftrag T-0001 noch in Bearbeitung", 'F'},
    };
    for (const Case& c : cases) {
        const int before = sent(c.letter);
        (s.run().*c.command)();
        // The 100 ms pause gives any telegram that was sent anyway time to reach the server before
        // the count is compared.
        qz::WaitMs(100);
        EXPECT_EQ(board().errorText, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(sent(c.letter), before) << c.name;
    }
}

// After a restart this program has chosen no order itself: a start while the controller holds a stopped
// order says why nothing goes out instead of doing nothing.
TEST_F(StrandControl, AStartAfterARestartWhileTheControllerHoldsAnOrderSaysWhyNot) {
    startNow();
    s.run().stopNow();
    ASSERT_TRUE(WaitFor([this] { return s.reported().order == sim::StoppedByUser; }));
    // After the restart the order key is reported back from the controller, while the selection
    // stays empty.
    s.stop();
    s.start();
    ASSERT_TRUE(s.waitOnline());
    ASSERT_TRUE(WaitFor([this] { return s.order().AUFTRAGKEY == key; }));
    EXPECT_TRUE(s.run().selection().isEmpty());
    const int before = sent('S');
    s.run().start();
    EXPECT_EQ(board().errorText, "Auftrag T-0001 noch in Bearbeitung!");
    qz::WaitMs(100);
    EXPECT_EQ(sent('S'), before);
}

TEST_F(StrandControl, ScheduledStartInThePastOrBeyondAWeekIsRefused) {
    s.run().select("T-0001");
    // Two minutes before the test clock, and one week plus two minutes after it: both lie outside
    // the accepted window.
    const QDateTime times[] = {clock.addSecs(-120), clock.addDays(7).addSecs(120)};
    for (const QDateTime& t : times) {
        // The schedule is enabled again on each pass because every refusal unchecks it.
        s.run().enableSchedule(true);
        s.run().setScheduleTime(t.date(), t.time());
        s.run().start();
        EXPECT_EQ(board().errorText, "unplausibler Startzeitpunkt!");
        EXPECT_FALSE(board().scheduleChecked);
        EXPECT_FALSE(s.strand->schedule().armed());
    }
    qz::WaitMs(100);
    EXPECT_EQ(sent('S'), 0);
}

TEST_F(StrandControl, ScheduledStartIsHeldUntilItsTimeAndThenSent) {
    s.run().select("T-0001");
    s.run().enableSchedule(true);
    // Enabling the schedule proposes a time 432 s after the test clock, cut to whole minutes. For
    // example, 10:00:30 plus 432 s is 10:07:42, shown as 10:07.
    EXPECT_EQ(board().scheduleTime,
              QTime(clock.addSecs(432).time().hour(), clock.addSecs(432).time().minute()));
    const QDateTime at = clock.addSecs(600);
    s.run().setScheduleTime(at.date(), at.time());
    // Once armed, order lookup and Einstellen are locked, and the traffic first shows the
    // activation line, then recurring "Autostart aktiv: " lines. Nothing is sent before the armed
    // time.
    s.run().start();
    EXPECT_TRUE(s.strand->schedule().armed());
    EXPECT_TRUE(board().traffic.contains("Autostart aktiviert"));
    EXPECT_FALSE(board().controls.LookupAuftrag);
    EXPECT_FALSE(board().controls.EinstellenBtn);
    ASSERT_TRUE(WaitFor([this] { return board().traffic.last().startsWith("Autostart aktiv: "); }));
    EXPECT_EQ(sent('S'), 0);

    // 660 s puts the clock 60 s past the armed time. The next check sends exactly one S, disarms
    // the schedule and unchecks its box.
    clock = clock.addSecs(660);
    ASSERT_TRUE(WaitFor([this] { return sent('S') == 1; }));
    EXPECT_FALSE(s.strand->schedule().armed());
    EXPECT_FALSE(board().scheduleChecked);
    EXPECT_TRUE(WaitFor([this] { return s.reported().orderKey == key; }));
}

// An armed start goes at the time its fields show: while armed, the fields stay as they are.
TEST_F(StrandControl, AnArmedStartKeepsItsTimeAndTheFieldsShowIt) {
    s.run().select("T-0001");
    s.run().enableSchedule(true);
    const QDateTime armedAt = clock.addSecs(600);
    s.run().setScheduleTime(armedAt.date(), armedAt.time());
    s.run().start();
    ASSERT_TRUE(s.strand->schedule().armed());
    // Arming disables the date and time fields.
    EXPECT_FALSE(board().scheduleFieldsEnabled);

    const QDateTime edited = clock.addSecs(900);
    // An edit while armed is ignored: the board still shows the armed hour and minute, and the
    // status line names that time.
    s.run().setScheduleTime(edited.date(), edited.time());
    EXPECT_EQ(board().scheduleTime, QTime(armedAt.time().hour(), armedAt.time().minute()));
    ASSERT_TRUE(WaitFor([this] { return board().traffic.last().startsWith("Autostart aktiv: "); }));
    EXPECT_TRUE(board().traffic.last().contains(armedAt.toString("hh:mm")))
        << board().traffic.last().toStdString();

    clock = clock.addSecs(660); // past the armed time, before the edited one
    ASSERT_TRUE(WaitFor([this] { return sent('S') == 1; }));
}

// A scheduled start that finds the link down is reported in the message window, not dropped silently.
TEST_F(StrandControl, AScheduledStartThatMeetsABrokenLinkIsReported) {
    s.run().select("T-0001");
    s.run().enableSchedule(true);
    const QDateTime at = clock.addSecs(600);
    s.run().setScheduleTime(at.date(), at.time());
    s.run().start();
    ASSERT_TRUE(s.strand->schedule().armed());
    // Destroying the simulated server takes the link down before the armed time. When the time
    // passes, the start is reported in the error window with <BR>, and in the traffic with <BR>
    // replaced by a blank; the schedule is disarmed.
    s.server.reset(); // the controller goes away
    ASSERT_TRUE(WaitFor([this] { return !s.reported().online; }));
    clock = clock.addSecs(660);
    const QString text = "Autostart von Auftrag T-0001 nicht gesendet:<BR>keine Verbindung zur Steuerung";
    ASSERT_TRUE(WaitFor([&] { return s.messages.errors.contains(text); }));
    EXPECT_TRUE(board().traffic.contains(QString(text).replace("<BR>", " ")));
    EXPECT_FALSE(s.strand->schedule().armed());
}

TEST_F(StrandControl, ManualValuesGoToTheControllerAndIntoTheStrandSection) {
    // Ten manual values, set by field index 0 to 9. The C telegram they produce is compared as
    // literal text.
    const double values[] = {125, 1000, 1200, 3.1, 3.0, 10, 10, 1, 1, 15};
    for (int i = 0; i < int(std::size(values)); ++i)
        s.strand->setManualValue(i, values[i]);
    s.run().applySetpoints();
    ASSERT_TRUE(WaitFor([this] { return sent('C') == 1; }));
    EXPECT_TRUE(board().traffic.contains("C1250,1200,3000,10000,1000,3100,10000,1500,100,100;"));
    // The decimals for iDrm and iRrm are derived from the values just set.
    EXPECT_EQ(s.strand->setpoints().iDrmDecimals(), 3);
    EXPECT_EQ(s.strand->setpoints().iRrmDecimals(), 2);
    // 3.1 is stored with two decimals and 125 with one, in both cases using a comma.
    EXPECT_EQ(qz::IniReadString(kStrand, "MaxStromneg", ""), "3,10"); // the configured decimal separator
    EXPECT_EQ(qz::IniReadString(kStrand, "Solltemp", ""), "125,0");
}

TEST_F(StrandControl, RunButtonsSendTheirTelegramsAndTheControllerFollows) {
    // Discards the start telegrams so that the first step compares only its own.
    startNow();
    commandsSent();
    struct Step {
        const char* name;
        void (RunControl::*command)();
        QStringList telegrams;
        protocol::OrderState orderState; // reported by the controller afterwards
        // -1 stands for the fixture's order key, resolved in the loop below.
        int key;                         // controller's order key afterwards (-1: the order's)
    };
    const Step steps[] = {
        {"STOP", &RunControl::stopNow, {"A0;", kConfigTelegram}, sim::StoppedByUser, -1},
        {"Fortsetzen", &RunControl::continueRun, {"F;"}, sim::Running, -1},
        {"STOP nach Abschaltkriterien",
         &RunControl::stopAfterSwitchOffCriteria,
         {"A1;", kConfigTelegram},
         sim::StoppedByUser,
         -1},
        {"Inhalt der Steuerung löschen", &RunControl::clearController, {"M;"}, sim::NoOrder, 0},
    };
    // Each step waits for the controller's reported state and key, then requires exactly the
    // listed telegrams: each STOP variant is followed by the configuration telegram. It also
    // requires that no error panel is shown.
    for (const Step& st : steps) {
        (s.run().*st.command)();
        const int wantKey = st.key < 0 ? key : st.key;
        EXPECT_TRUE(WaitFor([&] {
            return s.reported().order == st.orderState && s.reported().orderKey == wantKey;
        })) << st.name;
        EXPECT_EQ(commandsSent(), st.telegrams) << st.name;
        EXPECT_FALSE(board().errorVisible) << st.name;
    }
    // The cleared order counts as finished.
    EXPECT_EQ(s.orderRow(key).value(0).toString(), "Versuch beendet");
    s.run().continueRun(); // nothing to continue any more
    // With no order left, the message has an empty order number (hence the double blank), and
    // nothing is sent.
    EXPECT_EQ(board().errorText, "Auftrag  noch in Bearbeitung");
    qz::WaitMs(100);
    EXPECT_TRUE(commandsSent().isEmpty());
}

TEST_F(StrandControl, HvModeIsSwitchedOnAndOffAndLocksTheRunControls) {
    // The HV temperature set here appears in the configuration as "150,00".
    s.strand->setHvTemperature(150);
    struct Step {
        const char* telegram;
        bool hv;
        bool stop, einstellen, hvButton;
    };
    // Switching on locks STOP, STOP JEDEC and Einstellen while the HV button stays enabled;
    // switching off enables them again.
    const Step steps[] = {{"Q1,1,1500;", true, false, false, true}, {"Q1,0;", false, true, true, true}};
    for (const Step& st : steps) {
        s.run().toggleHvMode();
        EXPECT_TRUE(WaitFor([&] { return s.reported().hvMode() == st.hv; })) << st.telegram;
        EXPECT_EQ(commandsSent(), QStringList{st.telegram});
        const burnline::TControls& c = board().controls;
        EXPECT_EQ(c.StopBtn, st.stop) << st.telegram;
        EXPECT_EQ(c.Stop_JEDECBtn, st.stop) << st.telegram;
        EXPECT_EQ(c.EinstellenBtn, st.einstellen) << st.telegram;
        EXPECT_EQ(c.HV_Btn, st.hvButton) << st.telegram;
    }
    EXPECT_EQ(qz::IniReadString(kStrand, "HVTemp", ""), "150,00");
}

TEST_F(StrandControl, TheErrorPanelHidesAfterItsTimeEvenWhileErrorsKeepComing) {
    // The second call only replaces the text.
    s.strand->showErrorPanel("erste");
    s.strand->showErrorPanel("zweite");
    EXPECT_TRUE(board().errorVisible);
    EXPECT_EQ(board().errorText, "zweite");
    // A later error replaces the text without prolonging the panel's time, so it hides all the same.
    EXPECT_TRUE(WaitFor([&] {
        // Every poll while the panel is still visible raises another error. WaitFor succeeds only
        // if the panel hides anyway, which proves later errors do not extend its time.
        if (!board().errorVisible) return true;
        s.strand->showErrorPanel("weitere");
        return false;
    }));
}

// "Abmelden" fetches what the controller still holds before clearing it; a request that brings no record
// ends the catch-up and the controller keeps the order.
TEST_F(StrandControl, LogOffFetchesEveryRecordFirstAndStopsWhenARequestBringsNone) {
    startNow();
    // From now on the controller answers D requests with an error, so records pile up that the
    // program has not taken over.
    s.controller->setErrorAnswer('D', 5);
    const int stored = s.order().ANZAHLDATENSAETZE;
    // The wait for at least three records beyond those stored ensures the log-off has something to
    // catch up.
    ASSERT_TRUE(WaitFor([&] { return s.reported().recordCount >= stored + 3; }));
    s.run().stopNow();
    ASSERT_TRUE(WaitFor([&] { return s.reported().order == sim::StoppedByUser; }));

    const int made = s.controller->lastRecordNumber();
    ASSERT_GT(made, s.order().ANZAHLDATENSAETZE);

    struct Step {
        const char* name;
        bool recordsRefused;
        bool loggedOff;
    };
    // The first pass refuses the records, so the log-off ends with an error and the order stays on
    // the controller. The second pass clears the error answers, so every record is fetched, M goes
    // out and the controller's key becomes 0.
    const Step steps[] = {{"records refused", true, false}, {"records delivered", false, true}};
    for (const Step& st : steps) {
        if (!st.recordsRefused) s.controller->clearErrorAnswers();
        commandsSent();
        // The panel is cleared before each pass so that the error check reflects only this
        // log-off.
        s.strand->showErrorPanel(QString());
        s.run().logOff();
        // While the last records come, the board shows how far it got and nothing else touches the order.
        ASSERT_TRUE(s.run().loggingOff()) << st.name;
        // The notice compares the last record taken over with the controller's count. It is
        // checked right after logOff(), while loggingOff() still holds.
        EXPECT_EQ(board().notice, QStringLiteral("Abmelden: %1 von %2 Datensätzen übernommen")
                                      .arg(s.strand->records().lastRecord())
                                      .arg(s.reported().recordCount))
            << st.name;
        const burnline::TControls& c = board().controls;
        EXPECT_FALSE(c.StartAuftragBtn || c.FortsetzenBtn || c.AbmeldenBtn || c.MBtn) << st.name;
        ASSERT_TRUE(WaitFor([&] { return !s.run().loggingOff(); })) << st.name;
        EXPECT_TRUE(board().notice.isEmpty()) << st.name;
        EXPECT_EQ(board().errorText, st.loggedOff
                                         ? QString()
                                         : QString("Datensätze nicht vollständig übernommen<BR>Auftrag "
                                                   "nicht abgemeldet"))
            << st.name;
        EXPECT_TRUE(WaitFor([&] { return (s.controller->orderKey() == 0) == st.loggedOff; })) << st.name;
        EXPECT_EQ(commandsSent().contains("M;"), st.loggedOff) << st.name;
    }
    EXPECT_TRUE(WaitFor([&] { return s.orderRow(key).value(0).toString() == "Versuch beendet"; }));
    // All records made before the stop end up stored, and the order row's second column holds the
    // same count.
    EXPECT_EQ(s.storedRecords(key), made);
    EXPECT_EQ(s.orderRow(key).value(1).toInt(), made);
}

// "Abmelden" while the database is down: the controller is never cleared before the order's final state
// is stored. The log-off is refused with its reason and the controller keeps the order; once the
// database is back, the log-off goes through and the order is finished in the database.
TEST_F(StrandControl, LogOffWhileTheDatabaseIsDownIsRefusedAndTheControllerKeepsTheOrder) {
    // A short reconnect pause lets the data module notice quickly when the database comes back.
    s.dm->setReconnectPause(std::chrono::milliseconds(300));
    auto gfix = [&](const QStringList& args) { htrbtest::Gfix(s.db.params(), args); };
    startNow();
    s.run().stopNow();
    // Waits until the stored record count matches the controller's and no run state is still due,
    // so nothing pending needs the database once it is shut down.
    ASSERT_TRUE(WaitFor([&] {
        return s.reported().order == sim::StoppedByUser &&
               s.order().ANZAHLDATENSAETZE == s.reported().recordCount && !s.strand->records().runStateDue();
    }));
    const int made = s.controller->lastRecordNumber();

    gfix({"-shut", "full", "-force", "0"});
    commandsSent();
    s.run().logOff();
    ASSERT_TRUE(WaitFor([&] { return !s.run().loggingOff(); }));
    EXPECT_EQ(board().errorText, "Datenbank nicht erreichbar<BR>Auftrag nicht abgemeldet");
    // Polling goes on after the refusal, and over more than five further polls the controller
    // keeps the order and no M is sent.
    const int polls = sent('Z');
    ASSERT_TRUE(WaitFor([&] { return sent('Z') > polls + 5; }));
    EXPECT_EQ(s.controller->orderKey(), key);
    EXPECT_FALSE(commandsSent().contains("M;"));

    gfix({"-online"});
    ASSERT_TRUE(WaitFor([&] { return s.strand->records().storeAvailable(); }));
    s.strand->showErrorPanel(QString());
    s.run().logOff();
    ASSERT_TRUE(WaitFor([&] { return s.controller->orderKey() == 0 && !s.run().loggingOff(); }));
    EXPECT_TRUE(board().errorText.isEmpty()) << board().errorText.toStdString();
    // The test's own connection was shut down along with the database, so it is dropped and
    // attached again before the row is read.
    s.conn.abandon();
    s.conn.attach(s.db.params());
    EXPECT_TRUE(WaitFor([&] { return s.orderRow(key).value(0).toString() == "Versuch beendet"; }));
    EXPECT_EQ(s.orderRow(key).value(1).toInt(), made);
}

// A finished order is not started again: after log-off nothing stays selected, and a start checks the
// order as the database holds it now.
TEST_F(StrandControl, AFinishedOrderCannotBeStartedAgain) {
    startNow();
    s.run().stopNow();
    ASSERT_TRUE(WaitFor([&] { return s.reported().order == sim::StoppedByUser; }));
    s.run().logOff();
    ASSERT_TRUE(
        WaitFor([&] { return s.reported().online && s.reported().orderKey == 0 && !s.run().loggingOff(); }));
    ASSERT_TRUE(WaitFor([&] { return s.orderRow(key).value(0).toString() == "Versuch beendet"; }));
    // After the log-off nothing is selected and Start is disabled. A start without a selection,
    // followed by selecting T-0001, is refused, and the S count stays at the one from startNow.
    EXPECT_TRUE(board().selector.isEmpty());
    EXPECT_FALSE(board().controls.StartAuftragBtn);
    s.run().start();
    s.run().select("T-0001");
    EXPECT_EQ(board().errorText, "Auftrag nicht freigeben oder schon in Arbeit ");
    qz::WaitMs(100);
    EXPECT_EQ(sent('S'), 1);
}

// Between choosing an order and starting it, another station may finish it or move it to another
// strand: the start reads it again and refuses.
TEST_F(StrandControl, AStartChecksTheOrderAsTheDatabaseHoldsItNow) {
    struct Case {
        const char* change;
        const char* message;
    };
    const Case cases[] = {
        {"STATUS = 'Versuch beendet'", "Auftrag nicht freigeben oder schon in Arbeit "},
        {"STRANG = 'HTRB28_1'", "Auftrags ist nicht für HTRB27_1 vorgesehen"},
    };
    for (const Case& c : cases) {
        // Each case first resets the order to released on this strand, selects it, and only then
        // changes the row behind the selection.
        Exec(s.conn, QStringLiteral(
                         "UPDATE AUFTRAEGE SET STATUS = 'Freigegeben', STRANG = '%1' WHERE AUFTRAGKEY = %2")
                         .arg(kStrand)
                         .arg(key));
        s.run().select("T-0001");
        ASSERT_EQ(s.strand->currentOrder().AUFTRAGKEY, key) << c.change;
        Exec(s.conn, QStringLiteral("UPDATE AUFTRAEGE SET %1 WHERE AUFTRAGKEY = %2").arg(c.change).arg(key));
        // The start reads the order again, refuses it, clears the selector, and sends neither S
        // nor I.
        s.run().start();
        EXPECT_EQ(board().errorText, QString::fromUtf8(c.message)) << c.change;
        EXPECT_TRUE(board().selector.isEmpty()) << c.change;
        qz::WaitMs(100);
        EXPECT_EQ(sent('S'), 0) << c.change;
        EXPECT_EQ(sent('I'), 0) << c.change;
    }
}

// What a manual field shows is what the telegram carries: a configured or ordered value beyond the
// field's range is brought into it.
TEST(StrandSetpoints, TheTelegramCarriesTheValuesTheFieldsShow) {
    StrandSite s;
    const std::pair<const char*, const char*> configured[] = {
        {"Solltemp", "250"}, {"Maxstrompos", "400"}, {"Sollspannungneg", "-5"}, {"HVTemp", "260"}};
    // The configured values are written before start so that they are read when the strand starts.
    // Each lies beyond its field's range and comes back clamped: 250 to 200, 400 to 300, -5 to 0,
    // and 260 to 200.
    for (const auto& [k, v] : configured)
        qz::IniWriteString(kStrand, k, v);
    const int key = s.addOrder({.messnr = "T-HEISS", .tCase = 280});
    s.start();
    ASSERT_TRUE(s.waitOnline());
    const burnline::Setpoints& p = s.strand->setpoints();
    EXPECT_DOUBLE_EQ(p.values().Solltemp, 200);
    EXPECT_DOUBLE_EQ(p.values().MaxStrompos, 300);
    EXPECT_DOUBLE_EQ(p.values().Sollspannungneg, 0);
    EXPECT_DOUBLE_EQ(p.hvTemperature(), 200);
    EXPECT_EQ(s.strand->board().manual.value(0), 200);
    s.run().applySetpoints();
    ASSERT_TRUE(WaitFor([&] { return s.server->telegramsReceived('C') == 1; }));
    EXPECT_TRUE(s.strand->board().traffic.contains("C2000,0,300000,0,0,0,0,100,0,0;"))
        << s.strand->board().traffic.join(" | ").toStdString();

    // The order's case temperature of 280 does not lift Solltemp past 200 when the order is
    // selected, and the configuration is rewritten with the clamped value.
    s.run().select("T-HEISS");
    ASSERT_EQ(s.strand->currentOrder().AUFTRAGKEY, key);
    EXPECT_DOUBLE_EQ(p.values().Solltemp, 200);
    EXPECT_EQ(qz::IniReadString(kStrand, "Solltemp", ""), "200,0");
}

// The demo's sample orders: its released orders are released to the strand program (a UNION of text
// literals padded "Freigegeben" with blanks, and every one was refused).
TEST(StrandDemo, TheDemosReleasedOrdersCanBeChosen) {
    StrandSite s;
    QFile script(QStringLiteral(HTRB_SOURCE_DIR "/scripts/demo-orders.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    QString sql;
    // Comment lines are dropped before the script is split on ';' into statements.
    for (const QString& line : QString::fromLatin1(script.readAll()).split('\n'))
        if (!line.trimmed().startsWith("--")) sql += line + '\n';
    for (const QString& statement : sql.split(';')) {
        const QString st = statement.trimmed();
        if (st.isEmpty() || st.startsWith("SET NAMES") || st == "COMMIT") continue; // isql's own commands
        Exec(s.conn, st);
    }
    for (const QVariantList& row : Rows(s.conn, "SELECT MESSNR, STATUS FROM AUFTRAEGE ORDER BY MESSNR")) {
        // Only the orders ending in -002 are expected to be released; all others stay "Versuch
        // aktiv".
        const bool released = row[0].toString().endsWith("-002");
        EXPECT_EQ(row[1].toString(), released ? "Freigegeben" : "Versuch aktiv")
            << row[0].toString().toStdString();
    }
    // Points STRANG1 at the local simulated port, then builds the data module and store with the
    // strand program's own order-list query and strand name.
    qz::IniWriteString("STRANG1", "IPAdresse", "127.0.0.1");
    qz::IniWriteString("STRANG1", "Port", QString::number(s.port));
    ASSERT_TRUE(s.create({"STRANG1"}));
    htrb::SetOrderListQuery(burnline::Strand::OrderListQuery());
    htrb::SetOrderListStrand("STRANG1");
    s.dm = std::make_unique<htrb::TDMhtrb>();
    s.dm->DataModuleCreate();
    s.store = std::make_unique<burnline::DataModuleStore>(*s.dm);
    s.strand->attachStore(s.store.get());
    EXPECT_EQ(s.strand->board().orderList, QStringList({"DEMO-S1-001", "DEMO-S1-002"}));
    s.run().select("DEMO-S1-002");
    EXPECT_FALSE(s.strand->board().errorVisible) << s.strand->board().errorText.toStdString();
    EXPECT_EQ(s.strand->currentOrder().MESSNR, "DEMO-S1-002");
}

// The equipment state file holds the code of the strand's state from section UZQStatus_Texte.
TEST(StrandStateFile, HoldsTheConfiguredCodeOfEachState) {
    // The extra ini section maps state keys to the codes written to the state file. The directory
    // of that file must exist once the strand has started.
    StrandSite s({.extraIni = "[UZQStatus_Texte]\r\nkeine_Versuch=K1\r\nVersuch_wartet=W1\r\nWorking=P1\r\n"
                              "standby_stopped=U1\r\n"});
    s.addOrder();
    s.start();
    ASSERT_TRUE(s.waitOnline());
    EXPECT_TRUE(QFileInfo(s.strand->settings().UZQ_Filename).dir().exists()); // made at start
    auto content = [&] {
        // Reads the whole state file, or yields empty bytes while it cannot be opened.
        QFile f(s.strand->settings().UZQ_Filename);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    RunControl& run = s.run();
    struct Step {
        const char* situation;
        std::function<void()> act;
        QByteArray code;
    };
    const Step steps[] = {
        {"no order", [] {}, "K1"},
        {"start scheduled",
         [&] {
             // With the schedule enabled and its proposed time in the future, the start stays
             // pending, so the state is "Versuch_wartet".
             run.select("T-0001");
             run.enableSchedule(true);
             run.start();
         },
         "W1"},
        {"running",
         [&] {
             // Disabling the schedule first makes this start go out at once.
             run.enableSchedule(false);
             run.start();
         },
         "P1"},
        {"stopped", [&] { run.stopNow(); }, "U1"},
        {"cleared", [&] { run.clearController(); }, "K1"},
    };
    for (const Step& st : steps) {
        st.act();
        // Each state is written as its code followed by CRLF, and the file is polled until it
        // matches.
        EXPECT_TRUE(WaitFor([&] { return content() == st.code + "\r\n"; }))
            << st.situation << ": " << content().toStdString();
    }
}

} // namespace
