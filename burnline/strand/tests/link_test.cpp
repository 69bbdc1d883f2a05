// The controller link against the simulated controller: a controller that comes up late, one that never
// answers, and the clock telegram.
#include "harness.h"

#include <QFile>
#include <QRegularExpression>

using namespace strandtest;

namespace {

QByteArray StateFile(const burnline::TAnlagenstatus& logic) {
    QFile f(logic.settings.UZQ_Filename);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(StrandLink, AControllerSwitchedOffAtStartIsReachedOnceItComesUp) {
    StrandSite s({.controllerOn = false});
    s.start();
    int failedAttempts = 0;
    QObject::connect(s.logic.get(), &burnline::TAnlagenstatus::lineLogged,
                     [&](int kind, const QString&) { failedAttempts += kind == 1; });
    ASSERT_TRUE(WaitFor([&] { return failedAttempts >= 3; })); // tries again and again
    EXPECT_FALSE(s.logic->Online);
    EXPECT_EQ(s.logic->board.state.text, "Offline");
    EXPECT_EQ(s.logic->board.state.background, QColor(192, 192, 192));
    EXPECT_TRUE(s.logic->board.Stoerlabel.isEmpty());
    EXPECT_FALSE(s.logic->board.orderInfoEnabled);
    EXPECT_TRUE(WaitFor([&] { return StateFile(*s.logic) == "NC\r\n"; }));

    s.ControllerOn();
    ASSERT_TRUE(s.waitOnline());
    EXPECT_EQ(s.logic->board.state.text, "Standby");
    EXPECT_TRUE(s.logic->board.orderInfoEnabled);
    EXPECT_EQ(s.server->connectionsAccepted(), 1);
    EXPECT_TRUE(WaitFor([&] { return StateFile(*s.logic) == "SB\r\n"; }));
}

TEST(StrandLink, AControllerThatNeverAnswersShowsTimeoutAndTheNextCommandGoesAnyway) {
    StrandSite s;
    sim::LinkFaults silent;
    silent.delayEvery = 1;
    silent.delayMs = 600000; // longer than any test
    s.server->setLinkFaults(silent);
    s.start();
    ASSERT_TRUE(WaitFor([&] { return s.server->telegramsReceived('Z') >= 3; }));
    EXPECT_TRUE(s.logic->Online);
    EXPECT_EQ(s.logic->FaultMessage, "Timeout");
    EXPECT_TRUE(WaitFor([&] { return s.logic->board.Stoerlabel == "Timeout"; }));
    EXPECT_EQ(s.logic->board.state.height, 20);
    EXPECT_EQ(s.logic->board.Uhrzeit, "--:--"); // no answer was ever processed
}

TEST(StrandLink, AControllerClockOffByMinutesIsSetAtTheNextTick) {
    StrandSite s({.clockOffsetSecs = -600});
    QStringList sent;
    s.start();
    QObject::connect(s.logic.get(), &burnline::TAnlagenstatus::lineLogged,
                     [&](int kind, const QString& text) {
                         if (kind == 3 && text.startsWith('T')) sent << text;
                     });
    ASSERT_TRUE(WaitFor([&] { return s.server->telegramsReceived('T') == 1; }));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(QRegularExpression("^T\\d{12};$").match(sent[0]).hasMatch()) << sent[0].toStdString();
    EXPECT_LT(std::abs(s.controller->clock().secsTo(QDateTime::currentDateTime())), 60);
    // Once in step, status answers no longer ask for the clock.
    const int polls = s.server->telegramsReceived('Z');
    ASSERT_TRUE(WaitFor([&] { return s.server->telegramsReceived('Z') > polls + 5; }));
    EXPECT_EQ(s.server->telegramsReceived('T'), 1);
    EXPECT_FALSE(s.logic->ClockDue);
}

} // namespace
