#include <htrbtest/site.h>
#include <qzlib/gui.h>
#include <qzlib/msg.h>
#include <qzlib/msgwindow.h>
#include <qzlib/timer.h>

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace qz;

namespace {
struct MsgFixture : ::testing::Test {
    htrbtest::TestSite site{"MSGTEST"};
    void SetUp() override {
        ASSERT_TRUE(site.start().ok);
        IniWriteInteger("PROGRAMM", "Fehlermeldezeit", 50);
        InstallGuiServices();
    }
    void TearDown() override {
        SetShuttingDown(false);
        if (TFoMsg* w = TFoMsg::existing()) w->hideMessage();
        SetMessageSink(nullptr);
    }
    TFoMsg* window() { return TFoMsg::existing(); }
};
} // namespace

TEST_F(MsgFixture, PositionKinds) {
    ShowError("x");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window()->x(), screen.width() / 2 - window()->width() / 2);
    EXPECT_EQ(window()->y(), screen.height() / 2 - window()->height() / 2);
    const int top = window()->y();
    TFoMsg::settings().FehlerAnzeige_X = 100;
    TFoMsg::settings().FehlerAnzeige_X1 = 7;
    ShowError("y", 0);
    EXPECT_EQ(window()->pos(), QPoint(100, top)) << "only the left edge moves";
    ShowInfo("z", false, 1);
    EXPECT_EQ(window()->x(), 7);
    ShowInfo("z", false, 5);
    EXPECT_EQ(window()->x(), 7) << "other kinds leave the window where it is";
    TFoMsg::settings() = {};
    TFoMsg::ReadSettings();
}

TEST_F(MsgFixture, ErrorHidesAndBringsBackThePendingSystemNotice) {
    ShowSysInfo("Datenbank offline");
    EXPECT_EQ(window()->caption(), " S Y S T E M - H i n w e i s ");
    EXPECT_FALSE(window()->hideTimerRunning());
    ShowError("Satz konnte nicht eingefügt werden<br>Auftrag 12");
    EXPECT_EQ(window()->caption(), " F e h l e r ");
    EXPECT_EQ(window()->text(), "Satz konnte nicht eingefügt werden\r\nAuftrag 12");
    WaitMs(200);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->text(), "Datenbank offline");
}

TEST_F(MsgFixture, KeepAndStayOnTopDoNotHide) {
    ShowError("bleibt", 0, true);
    WaitMs(150);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->text(), "bleibt");
    ShowInfo("oben", true);
    EXPECT_TRUE(window()->windowFlags() & Qt::WindowStaysOnTopHint);
    WaitMs(150);
    EXPECT_TRUE(window()->isVisible());
    HideMsg();
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(MsgFixture, MessagesAreLoggedExceptDuringShutdown) {
    ShowInfo("gemeldet");
    ASSERT_NE(LogFile(), nullptr);
    EXPECT_EQ(LogFile()->queued(), 1);
    window()->hideMessage();
    SetShuttingDown(true);
    ShowError("still");
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(LogFile()->queued(), 1);
}
