/*
 * Exercises the message window TFoMsg as the Show helpers drive it: where it places itself, which
 * messages it hides after the display time, how an error takes the place of a pending system
 * notice, and what gets logged. The fixture starts a test site, sets PROGRAMM/Fehlermeldezeit to
 * 50 and installs the GUI services. Messages reach the window through the event loop, so every
 * Show call is followed by delivered() before the window is inspected. The parameterised test
 * sends two answers over real local TCP sockets and checks that a message raised inside the first
 * handler neither runs the second handler inside it nor loses either answer or the message.
 */
#include <htrbtest/site.h>
#include <qzlib/dialogs.h>
#include <qzlib/gui.h>
#include <qzlib/log.h>
#include <qzlib/msg.h>
#include <qzlib/msgwindow.h>
#include <qzlib/timer.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace qz;

namespace {
struct MsgFixture : ::testing::Test {
    htrbtest::TestSite site{"MSGTEST"};
    void SetUp() override {
        // ASSERT in SetUp stops the test before its body when the site does not start.
        ASSERT_TRUE(site.start().ok);
        IniWriteInteger("PROGRAMM", "Fehlermeldezeit", 50);
        InstallGuiServices();
    }
    void TearDown() override {
        // Undoes what a test may leave behind: the shutdown flag, a visible message and the
        // message sink.
        SetShuttingDown(false);
        if (TFoMsg* w = TFoMsg::existing()) w->hideMessage();
        SetMessageSink(nullptr);
    }
    TFoMsg* window() { return TFoMsg::existing(); }
};

// Messages are queued to the event loop; this runs it once so they are on screen.
void delivered() {
    QCoreApplication::processEvents();
}
} // namespace

TEST_F(MsgFixture, PositionKinds) {
    ShowError("x");
    delivered();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // With no position set, the window is centred on the primary screen using integer halves; for
    // example, a screen width of 1920 and a window width of 400 give x 760.
    EXPECT_EQ(window()->x(), screen.width() / 2 - window()->width() / 2);
    EXPECT_EQ(window()->y(), screen.height() / 2 - window()->height() / 2);
    const int top = window()->y();
    TFoMsg::settings().FehlerAnzeige_X = 100;
    TFoMsg::settings().FehlerAnzeige_X1 = 7;
    // The second argument selects the position setting. With 0, FehlerAnzeige_X moves only the
    // left edge; with 1, FehlerAnzeige_X1 is used; with 5, the window stays where it was.
    ShowError("y", 0);
    delivered();
    EXPECT_EQ(window()->pos(), QPoint(100, top)) << "only the left edge moves";
    ShowInfo("z", false, 1);
    delivered();
    EXPECT_EQ(window()->x(), 7);
    ShowInfo("z", false, 5);
    delivered();
    EXPECT_EQ(window()->x(), 7) << "other kinds leave the window where it is";
    // Resetting the settings and reading them again keeps the changed positions out of later
    // tests.
    TFoMsg::settings() = {};
    TFoMsg::ReadSettings();
}

TEST_F(MsgFixture, ErrorHidesAndBringsBackThePendingSystemNotice) {
    ShowSysInfo("Datenbank offline");
    delivered();
    // Captions are spaced letter by letter. A system notice starts no hide timer, so it stays
    // until something replaces it.
    EXPECT_EQ(window()->caption(), " S Y S T E M - H i n w e i s ");
    EXPECT_FALSE(window()->hideTimerRunning());
    ShowError("Satz konnte nicht eingefügt werden<br>Auftrag 12");
    delivered();
    EXPECT_EQ(window()->caption(), " F e h l e r ");
    // The "<br>" in the message becomes "\r\n" in the window's text.
    EXPECT_EQ(window()->text(), "Satz konnte nicht eingefügt werden\r\nAuftrag 12");
    // Once the error's display time is over, the window stays visible and shows the system notice
    // again.
    WaitMs(200);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->text(), "Datenbank offline");
}

TEST_F(MsgFixture, KeepAndStayOnTopDoNotHide) {
    // The third argument keeps an error on screen past its display time. ShowInfo's second
    // argument sets the stay-on-top hint, and such a message is not hidden by time either, only by
    // HideMsg.
    ShowError("bleibt", 0, true);
    delivered();
    WaitMs(150);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->text(), "bleibt");
    ShowInfo("oben", true);
    delivered();
    EXPECT_TRUE(window()->windowFlags() & Qt::WindowStaysOnTopHint);
    WaitMs(150);
    EXPECT_TRUE(window()->isVisible());
    HideMsg();
    delivered();
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(MsgFixture, MessagesAreLoggedExceptDuringShutdown) {
    ShowInfo("gemeldet");
    delivered();
    ASSERT_NE(LogFile(), nullptr);
    // Reads the whole log file afresh on each call, so the second check sees everything written
    // since the first.
    const auto logged = [] {
        QFile f(LogFile()->fileName());
        f.open(QIODevice::ReadOnly);
        return QString::fromLatin1(f.readAll());
    };
    // A log line holds the message kind padded to a fixed width, then ";" and the text.
    EXPECT_TRUE(logged().contains("Info      ;gemeldet"));
    window()->hideMessage();
    // While shutting down, an error is neither shown nor written to the log.
    SetShuttingDown(true);
    ShowError("still");
    delivered();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(logged().contains("still"));
}

namespace {
// Two controllers answer at once over real TCP; the first answer handled raises a message the way a
// library call does. Whoever shows it must not run the event loop inside the handler.
struct Raiser {
    // name selects both the test's name and the check made after the exchange.
    const char* name;
    // Raises the message from inside the first readyRead handler.
    std::function<void()> raise;
};

class AnswerWhileMessage : public MsgFixture, public ::testing::WithParamInterface<Raiser> {};
} // namespace

TEST_P(AnswerWhileMessage, NeitherReentersNorLosesTheAnswer) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // links are the program's sockets and controllers the server-side ends that play the two
    // controllers. Each connection is accepted before the next one is opened.
    std::vector<std::unique_ptr<QTcpSocket>> links, controllers;
    for (int i = 0; i < 2; ++i) {
        links.push_back(std::make_unique<QTcpSocket>());
        links.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(links.back()->waitForConnected(5000));
        ASSERT_TRUE(server.waitForNewConnection(5000));
        controllers.emplace_back(server.nextPendingConnection());
    }
    // depth counts the handlers running at the same time; a value above 1 means one handler ran
    // inside another.
    int depth = 0;
    bool reentered = false, raised = false;
    QStringList answers;
    for (auto& link : links)
        QObject::connect(link.get(), &QTcpSocket::readyRead, link.get(), [&, s = link.get()] {
            if (++depth > 1) reentered = true;
            while (s->canReadLine())
                answers << QString::fromLatin1(s->readLine()).trimmed();
            // Only the first handler run raises the message, whichever socket it belongs to.
            if (!raised) {
                raised = true;
                GetParam().raise();
            }
            --depth;
        });
    // Both answers are on the wire before the program looks at either.
    controllers[0]->write("D;1;answer\r\n");
    controllers[1]->write("D;2;answer\r\n");
    for (auto& c : controllers)
        ASSERT_TRUE(c->waitForBytesWritten(5000));
    // Runs the event loop in waits of up to 50 ms, at most 200 rounds (about 10 s), until both
    // answers have been read.
    for (int round = 0; round < 200 && answers.size() < 2; ++round)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(reentered) << "the second answer was handled inside the message of the first";
    // The answers are sorted because they may be handled in either order.
    answers.sort();
    EXPECT_EQ(answers, QStringList({"D;1;answer", "D;2;answer"}));
    // Delivers the queued message so it can be checked below.
    delivered();
    // The MessageWindow raiser's error must be in TFoMsg; the other raiser's notice must be the
    // last entry in the test site's dialog list.
    if (QString(GetParam().name) == "MessageWindow") {
        ASSERT_NE(window(), nullptr);
        EXPECT_EQ(window()->text(), "Datenbank nicht erreichbar") << "the message itself is not lost";
    } else {
        ASSERT_FALSE(site.dialogs().empty());
        EXPECT_EQ(site.dialogs().back().text, "Datei fehlt");
    }
}

// Each Raiser's name becomes the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(
    Raisers, AnswerWhileMessage,
    ::testing::Values(Raiser{"MessageWindow", [] { ShowError("Datenbank nicht erreichbar", 0, true); }},
                      Raiser{"DialogHelper", [] { ShowNotice("Datei fehlt"); }}),
    [](const ::testing::TestParamInfo<Raiser>& info) { return std::string(info.param.name); });
