// Operator commands against the simulated controller: refusals change nothing and say why in German;
// the scheduled start goes out once its time has passed; manual values reach the controller and the
// configuration.
#include "harness.h"

#include <qzlib/ini.h>

#include <QFile>
#include <QFileInfo>

using namespace strandtest;

namespace {

class StrandControl : public ::testing::Test {
protected:
    void SetUp() override {
        key = s.addOrder();
        s.addOrder({.messnr = "T-FREMD", .strang = "HTRB28_1"});
        s.addOrder({.messnr = "T-ALT", .status = "Versuch beendet"});
        s.start();
        s.logic->setClock([this] { return clock; });
        QObject::connect(s.logic.get(), &burnline::TAnlagenstatus::lineLogged,
                         [this](int kind, const QString& text) {
                             if (kind == 3) telegrams << text;
                         });
        ASSERT_TRUE(s.waitOnline());
    }
    // Telegrams sent since the last call, without the link's own polling and record requests.
    QStringList commandsSent() {
        QStringList commands;
        for (const QString& t : std::as_const(telegrams))
            if (t != "Z;" && t != "D;" && !t.startsWith('T')) commands << t;
        telegrams.clear();
        return commands;
    }
    int sent(char letter) const { return s.server->telegramsReceived(letter); }
    void startNow() {
        s.logic->LookupAuftragSelectionChange("T-0001");
        s.logic->StartAuftragBtnClick();
        ASSERT_TRUE(
            WaitFor([this] { return s.logic->ControllerOrderKey == key && s.logic->OrderState >= 2; }));
    }

    StrandSite s;
    int key = 0;
    QDateTime clock = QDateTime::currentDateTime();
    QStringList telegrams;
};

const char* const kConfigTelegram = "I300,110,50,3000,1500,1500,50,0,0;";

TEST_F(StrandControl, RefusedSelectionsSayWhyAndKeepTheCurrentOrder) {
    EXPECT_EQ(s.logic->orderList, QStringList({"T-0001", "T-ALT"})); // the strand's orders only
    struct Case {
        const char* messnr;
        const char* message;
    };
    const Case cases[] = {
        {"T-FREMD", "Auftrags ist nicht für HTRB27_1 vorgesehen"},
        {"T-ALT", "Auftrag nicht freigeben oder schon in Arbeit "},
        {"T-GIBTESNICHT", "Auftrags ist nicht für HTRB27_1 vorgesehen"},
    };
    for (const Case& c : cases) {
        s.logic->LookupAuftragSelectionChange(c.messnr);
        EXPECT_EQ(s.logic->board.errorText, QString::fromUtf8(c.message)) << c.messnr;
        EXPECT_TRUE(s.logic->board.errorVisible);
        EXPECT_EQ(s.logic->CurrentOrder.AUFTRAGKEY, 0) << c.messnr;
        EXPECT_TRUE(s.logic->LookupAuftrag.isEmpty());
        EXPECT_FALSE(s.logic->board.controls.StartAuftragBtn);
    }
    s.logic->LookupAuftragSelectionChange("T-0001");
    EXPECT_EQ(s.logic->CurrentOrder.AUFTRAGKEY, key);
    EXPECT_EQ(s.logic->board.orderTexts.value("AnzVersuchsnr"), "T-0001");
    EXPECT_DOUBLE_EQ(s.logic->manual.Sollspannungpos, 960); // 1200 V at 80 %
    EXPECT_TRUE(s.logic->board.controls.StartAuftragBtn);
}

TEST_F(StrandControl, CommandsThatDoNotFitTheControllerStateAreRefusedAndSendNothing) {
    startNow();
    ASSERT_EQ(sent('S'), 1);
    struct Case {
        const char* name;
        std::function<void(burnline::TAnlagenstatus&)> click;
        const char* message;
        char letter;
    };
    const Case cases[] = {
        {"start while running", [](auto& l) { l.StartAuftragBtnClick(); },
         "Auftrag T-0001 noch in Bearbeitung!", 'S'},
        {"manual values while held", [](auto& l) { l.EinstellenBtnClick(); },
         "Auftrag T-0001<BR>muss zuerst beendet werden", 'C'},
        {"HV mode while held", [](auto& l) { l.HV_BtnClick(); },
         "Auftrag T-0001<BR>muss zuerst beendet werden", 'Q'},
        {"continue while running", [](auto& l) { l.FortsetzenBtnClick(); },
         "Auftrag T-0001 noch in Bearbeitung", 'F'},
    };
    for (const Case& c : cases) {
        const int before = sent(c.letter);
        c.click(*s.logic);
        qz::WaitMs(100);
        EXPECT_EQ(s.logic->board.errorText, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(sent(c.letter), before) << c.name;
    }
}

TEST_F(StrandControl, ScheduledStartInThePastOrBeyondAWeekIsRefused) {
    s.logic->LookupAuftragSelectionChange("T-0001");
    const QDateTime times[] = {clock.addSecs(-120), clock.addDays(7).addSecs(120)};
    for (const QDateTime& t : times) {
        s.logic->useStartzeitpunktChange(true);
        s.logic->setScheduleFields(t.date(), t.time());
        s.logic->StartAuftragBtnClick();
        EXPECT_EQ(s.logic->board.errorText, "unplausibler Startzeitpunkt!");
        EXPECT_FALSE(s.logic->usestartzeitpunkt);
        EXPECT_TRUE(s.logic->PendingStart.isEmpty());
    }
    qz::WaitMs(100);
    EXPECT_EQ(sent('S'), 0);
}

TEST_F(StrandControl, ScheduledStartIsHeldUntilItsTimeAndThenSent) {
    s.logic->LookupAuftragSelectionChange("T-0001");
    s.logic->useStartzeitpunktChange(true);
    EXPECT_EQ(s.logic->EDStartZeit,
              QTime(clock.addSecs(432).time().hour(), clock.addSecs(432).time().minute()));
    const QDateTime at = clock.addSecs(600);
    s.logic->setScheduleFields(at.date(), at.time());
    s.logic->StartAuftragBtnClick();
    EXPECT_FALSE(s.logic->PendingStart.isEmpty());
    EXPECT_TRUE(s.logic->Logging.contains("Autostart aktiviert"));
    EXPECT_FALSE(s.logic->board.controls.LookupAuftrag);
    EXPECT_FALSE(s.logic->board.controls.EinstellenBtn);
    ASSERT_TRUE(WaitFor([this] { return s.logic->Logging.last().startsWith("Autostart aktiv: "); }));
    EXPECT_EQ(sent('S'), 0);

    clock = clock.addSecs(660);
    ASSERT_TRUE(WaitFor([this] { return sent('S') == 1; }));
    EXPECT_TRUE(s.logic->PendingStart.isEmpty());
    EXPECT_FALSE(s.logic->usestartzeitpunkt);
    EXPECT_TRUE(WaitFor([this] { return s.logic->ControllerOrderKey == key; }));
}

TEST_F(StrandControl, ManualValuesGoToTheControllerAndIntoTheStrandSection) {
    const double values[] = {125, 1000, 1200, 3.1, 3.0, 10, 10, 1, 1, 15};
    for (int i = 0; i < int(std::size(values)); ++i)
        s.logic->setManualValue(i, values[i]);
    s.logic->EinstellenBtnClick();
    ASSERT_TRUE(WaitFor([this] { return sent('C') == 1; }));
    EXPECT_TRUE(s.logic->Logging.contains("C1250,1200,3000,10000,1000,3100,10000,1500,100,100;"));
    EXPECT_EQ(s.logic->IDrmDecimals, 3);
    EXPECT_EQ(s.logic->IRrmDecimals, 2);
    EXPECT_EQ(qz::IniReadString(kStrand, "MaxStromneg", ""), "3,10"); // the configured decimal separator
    EXPECT_EQ(qz::IniReadString(kStrand, "Solltemp", ""), "125,0");
}

TEST_F(StrandControl, RunButtonsSendTheirTelegramsAndTheControllerFollows) {
    startNow();
    commandsSent();
    struct Step {
        const char* name;
        void (burnline::TAnlagenstatus::*click)();
        QStringList telegrams;
        int orderState; // reported by the controller afterwards
        int key;        // controller's order key afterwards (-1: the order's)
    };
    const Step steps[] = {
        {"STOP",
         &burnline::TAnlagenstatus::StopBtnClick,
         {"A0;", kConfigTelegram},
         int(sim::StoppedByUser),
         -1},
        {"Fortsetzen", &burnline::TAnlagenstatus::FortsetzenBtnClick, {"F;"}, int(sim::Running), -1},
        {"STOP nach Abschaltkriterien",
         &burnline::TAnlagenstatus::Stop_JEDECBtnClick,
         {"A1;", kConfigTelegram},
         int(sim::StoppedByUser),
         -1},
        {"Inhalt der Steuerung löschen", &burnline::TAnlagenstatus::MBtnClick, {"M;"}, int(sim::NoOrder), 0},
    };
    for (const Step& st : steps) {
        (s.logic.get()->*st.click)();
        const int wantKey = st.key < 0 ? key : st.key;
        EXPECT_TRUE(WaitFor([&] {
            return s.logic->OrderState == st.orderState && s.logic->ControllerOrderKey == wantKey;
        })) << st.name;
        EXPECT_EQ(commandsSent(), st.telegrams) << st.name;
        EXPECT_FALSE(s.logic->board.errorVisible) << st.name;
    }
    // The cleared order counts as finished.
    EXPECT_TRUE(WaitFor([&] { return !s.logic->OrderUpdateDue; }));
    EXPECT_EQ(Rows(s.conn, QStringLiteral("SELECT STATUS FROM AUFTRAEGE WHERE AUFTRAGKEY = %1").arg(key))
                  .value(0)
                  .value(0)
                  .toString(),
              "Versuch beendet");
    s.logic->FortsetzenBtnClick(); // nothing to continue any more
    EXPECT_EQ(s.logic->board.errorText, "Auftrag T-0001 noch in Bearbeitung");
    qz::WaitMs(100);
    EXPECT_TRUE(commandsSent().isEmpty());
}

TEST_F(StrandControl, HvModeIsSwitchedOnAndOffAndLocksTheRunControls) {
    s.logic->setHvTemperature(150);
    struct Step {
        const char* telegram;
        bool hv;
        bool stop, einstellen, hvButton;
    };
    const Step steps[] = {{"Q1,1,1500;", true, false, false, true}, {"Q1,0;", false, true, true, true}};
    for (const Step& st : steps) {
        s.logic->HV_BtnClick();
        EXPECT_TRUE(WaitFor([&] { return s.logic->HvMode == st.hv; })) << st.telegram;
        EXPECT_EQ(commandsSent(), QStringList{st.telegram});
        const burnline::TControls& c = s.logic->board.controls;
        EXPECT_EQ(c.StopBtn, st.stop) << st.telegram;
        EXPECT_EQ(c.Stop_JEDECBtn, st.stop) << st.telegram;
        EXPECT_EQ(c.EinstellenBtn, st.einstellen) << st.telegram;
        EXPECT_EQ(c.HV_Btn, st.hvButton) << st.telegram;
    }
    EXPECT_EQ(qz::IniReadString(kStrand, "HVTemp", ""), "150,00");
}

TEST_F(StrandControl, TheErrorPanelHidesAfterItsTimeEvenWhileErrorsKeepComing) {
    s.logic->ShowErrorPanel("erste");
    s.logic->ShowErrorPanel("zweite");
    EXPECT_TRUE(s.logic->board.errorVisible);
    EXPECT_EQ(s.logic->board.errorText, "zweite");
    // A later error replaces the text without prolonging the panel's time, so it hides all the same.
    EXPECT_TRUE(WaitFor([&] {
        if (!s.logic->board.errorVisible) return true;
        s.logic->ShowErrorPanel("weitere");
        return false;
    }));
}

// "Abmelden" fetches what the controller still holds before clearing it; a request that brings no record
// ends the catch-up and the controller keeps the order.
TEST_F(StrandControl, LogOffFetchesEveryRecordFirstAndStopsWhenARequestBringsNone) {
    startNow();
    s.controller->setErrorAnswer('D', 5);
    const int stored = s.logic->CurrentOrder.ANZAHLDATENSAETZE;
    ASSERT_TRUE(WaitFor([&] { return s.logic->ControllerRecordCount >= stored + 3; }));
    s.logic->StopBtnClick();
    ASSERT_TRUE(WaitFor([&] { return s.logic->OrderState == int(sim::StoppedByUser); }));

    const int made = s.controller->lastRecordNumber();
    ASSERT_GT(made, s.logic->CurrentOrder.ANZAHLDATENSAETZE);

    struct Step {
        const char* name;
        bool recordsRefused;
        bool loggedOff;
    };
    const Step steps[] = {{"records refused", true, false}, {"records delivered", false, true}};
    for (const Step& st : steps) {
        if (!st.recordsRefused) s.controller->clearErrorAnswers();
        commandsSent();
        s.logic->board.errorText.clear();
        s.logic->AbmeldenBtnClick();
        EXPECT_EQ(commandsSent().contains("M;"), st.loggedOff) << st.name;
        EXPECT_EQ(s.logic->board.errorText,
                  st.loggedOff
                      ? QString()
                      : QString("Datensätze nicht vollständig übernommen<BR>Auftrag nicht abgemeldet"))
            << st.name;
        EXPECT_TRUE(WaitFor([&] { return (s.controller->orderKey() == 0) == st.loggedOff; })) << st.name;
    }
    EXPECT_TRUE(WaitFor([&] { return !s.logic->OrderUpdateDue; }));
    EXPECT_EQ(s.logic->CurrentOrder.ANZAHLDATENSAETZE, made);
    const QVariantList order =
        Rows(s.conn, QStringLiteral("SELECT (SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = %1), "
                                    "ANZAHLDATENSAETZE, STATUS FROM AUFTRAEGE WHERE AUFTRAGKEY = %1")
                         .arg(key))
            .value(0);
    EXPECT_EQ(order.value(0).toInt(), made);
    EXPECT_EQ(order.value(1).toInt(), made);
    EXPECT_EQ(order.value(2).toString(), "Versuch beendet");
}

// The equipment state file holds the code of the strand's state from section UZQStatus_Texte.
TEST(StrandStateFile, HoldsTheConfiguredCodeOfEachState) {
    StrandSite s({.extraIni = "[UZQStatus_Texte]\r\nkeine_Versuch=K1\r\nVersuch_wartet=W1\r\nWorking=P1\r\n"
                              "standby_stopped=U1\r\n"});
    s.addOrder();
    s.start();
    ASSERT_TRUE(s.waitOnline());
    EXPECT_TRUE(QFileInfo(s.logic->settings.UZQ_Filename).dir().exists()); // made at start
    auto content = [&] {
        QFile f(s.logic->settings.UZQ_Filename);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    burnline::TAnlagenstatus& l = *s.logic;
    struct Step {
        const char* situation;
        std::function<void()> act;
        QByteArray code;
    };
    const Step steps[] = {
        {"no order", [] {}, "K1"},
        {"start scheduled",
         [&] {
             l.LookupAuftragSelectionChange("T-0001");
             l.useStartzeitpunktChange(true);
             l.StartAuftragBtnClick();
         },
         "W1"},
        {"running",
         [&] {
             l.useStartzeitpunktChange(false);
             l.StartAuftragBtnClick();
         },
         "P1"},
        {"stopped", [&] { l.StopBtnClick(); }, "U1"},
        {"cleared", [&] { l.MBtnClick(); }, "K1"},
    };
    for (const Step& st : steps) {
        st.act();
        EXPECT_TRUE(WaitFor([&] { return content() == st.code + "\r\n"; }))
            << st.situation << ": " << content().toStdString();
    }
}

} // namespace
