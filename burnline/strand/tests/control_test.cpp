// Operator commands against the simulated controller: refusals change nothing and say why in German;
// the scheduled start goes out once its time has passed; manual values reach the controller and the
// configuration.
#include "harness.h"

#include <qzlib/ini.h>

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
        ASSERT_TRUE(s.waitOnline());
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
};

TEST_F(StrandControl, RefusedSelectionsSayWhyAndKeepTheCurrentOrder) {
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

} // namespace
