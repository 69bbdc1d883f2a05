// The controller link against the simulated controller: a controller that comes up late, one that never
// answers, answers some controllers give that the simulator only sends when asked to, and the clock.
#include "harness.h"

#include <QFile>
#include <QRegularExpression>

using namespace strandtest;

namespace {

QByteArray StateFile(const burnline::Strand& strand) {
    QFile f(strand.settings().UZQ_Filename);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(StrandLink, AControllerSwitchedOffAtStartIsReachedOnceItComesUp) {
    StrandSite s({.controllerOn = false});
    s.start();
    QStringList errors;
    QObject::connect(s.strand.get(), &burnline::Strand::lineLogged,
                     [&](protocol::LogKind kind, const QString& text) {
                         if (kind == protocol::LogKind::SocketError) errors << text;
                     });
    ASSERT_TRUE(WaitFor([&] { return errors.size() >= 3; })); // tries again and again
    // In German, naming the controller's address.
    EXPECT_EQ(errors.first(), QStringLiteral("Verbindung 127.0.0.1:%1: Verbindung abgelehnt").arg(s.port));
    const burnline::TBoard& board = s.strand->board();
    EXPECT_FALSE(s.strand->controller().online);
    EXPECT_EQ(board.state.text, "Offline");
    EXPECT_EQ(board.state.background, QColor(192, 192, 192));
    EXPECT_TRUE(board.Stoerlabel.isEmpty());
    EXPECT_FALSE(board.orderInfoEnabled);
    EXPECT_TRUE(WaitFor([&] { return StateFile(*s.strand) == "NC\r\n"; }));

    s.ControllerOn();
    ASSERT_TRUE(s.waitOnline());
    EXPECT_EQ(board.state.text, "Standby");
    EXPECT_TRUE(board.orderInfoEnabled);
    EXPECT_EQ(s.server->connectionsAccepted(), 1);
    EXPECT_TRUE(WaitFor([&] { return StateFile(*s.strand) == "SB\r\n"; }));
}

TEST(StrandLink, AControllerThatNeverAnswersShowsTimeoutAndTheNextCommandGoesAnyway) {
    StrandSite s;
    sim::LinkFaults silent;
    silent.delayEvery = 1;
    silent.delayMs = 600000; // longer than any test
    s.server->setLinkFaults(silent);
    s.start();
    ASSERT_TRUE(WaitFor([&] { return s.server->telegramsReceived('Z') >= 3; }));
    EXPECT_TRUE(s.strand->controller().online);
    EXPECT_EQ(s.strand->controller().faultMessage, "Timeout");
    EXPECT_TRUE(WaitFor([&] { return s.strand->board().Stoerlabel == "Timeout"; }));
    EXPECT_EQ(s.strand->board().state.height, 20);
    EXPECT_EQ(s.strand->board().Uhrzeit, "--:--"); // no answer was ever processed
}

// The wait for an answer lasts at least the configured timeout: a coarse timer ended it up to 5 % early
// (a controller answering at 4.8 s of 5 s was taken as silent). Measured from one missing answer to the
// next: the next request goes out only after the first was reported missing, so the span between the two
// reports is never shorter than the wait, however late the event loop delivers them.
TEST(StrandLink, TheAnswerWaitIsNeverShorterThanTheTimeout) {
    constexpr int kTimeoutMs = 1030; // not a whole second: a coarse timer rounds it to one
    StrandSite s({.timeoutMs = kTimeoutMs});
    sim::LinkFaults silent;
    silent.delayEvery = 1;
    silent.delayMs = 600000;
    s.server->setLinkFaults(silent);
    s.start();
    QElapsedTimer clock;
    clock.start();
    QList<qint64> reportedAt;
    QObject::connect(&s.strand->link(), &burnline::Link::answerMissing,
                     [&](const QByteArray&) { reportedAt << clock.nsecsElapsed(); });
    ASSERT_TRUE(WaitFor([&] { return reportedAt.size() >= 5; }));
    for (int i = 1; i < reportedAt.size(); ++i)
        EXPECT_GE(reportedAt[i] - reportedAt[i - 1], qint64(kTimeoutMs) * 1000000) << i;
}

// A status answer that comes after its wait ended arrives while a record is awaited, the record answer
// right behind it. The late answer's version text holds a "D": it is a stale frame as a whole, never
// taken apart for the awaited letter, so the record behind it is stored (a controller that gives records
// up once sent would have lost it with the reconnection a garbled record causes). The simulator holds
// back exactly the status answers that a record request follows and sends each right in front of the
// record answer, so the case is met every time.
TEST(StrandLink, ALateAnswerIsNotSearchedForTheAwaitedRecord) {
    constexpr int kLateAnswers = 3;
    SiteOptions options;
    options.timeoutMs = 150;
    options.controller.version = "AUDITCTL 1";
    options.controller.limitEventEveryHours = 0;
    StrandSite s(options);
    const int key = s.addOrder({.status = "Versuch aktiv", .hours = 1000, .cycleMin = 600});
    s.controllerRuns(key, 302, 1000, 600);
    const int held = s.controller->lastRecordNumber();
    ASSERT_GE(held, 30);
    QStringList refused, lateStatus;
    s.start();
    QObject::connect(s.strand.get(), &burnline::Strand::lineLogged,
                     [&](protocol::LogKind kind, const QString& text) {
                         if (text.startsWith("Datensatz verworfen")) refused << text;
                         // Armed once records flow, so that a record request follows the held answers.
                         if (kind == protocol::LogKind::Sent && text == "D;" && lateStatus.isEmpty() &&
                             s.server->lateStatusAnswersSent() == 0) {
                             sim::LinkFaults late;
                             late.lateStatusBeforeRecord = kLateAnswers;
                             s.server->setLinkFaults(late);
                         }
                     });
    QObject::connect(&s.strand->link(), &burnline::Link::answered, [&](const protocol::Frame& frame) {
        if (frame.stale && frame.letter == 'Z') lateStatus << QString::fromLatin1(frame.text);
    });
    ASSERT_TRUE(WaitFor([&] {
        const int made = s.controller->lastRecordNumber();
        return made >= held && s.order().ANZAHLDATENSAETZE == made && s.storedRecords(key) == made &&
               s.server->lateStatusAnswersSent() == kLateAnswers;
    })) << s.order().ANZAHLDATENSAETZE
        << " of " << s.controller->lastRecordNumber() << ", " << s.server->lateStatusAnswersSent()
        << " late status answers before a record request";
    // Each late answer was met while the record was awaited, and dropped whole as stale (a busy machine
    // may make a status answer late by itself too).
    ASSERT_GE(lateStatus.size(), kLateAnswers);
    for (const QString& frame : lateStatus) {
        EXPECT_TRUE(frame.contains("AUDITCTL 1")) << frame.toStdString();
    }
    EXPECT_TRUE(refused.isEmpty()) << refused.join("\n").toStdString();
    EXPECT_TRUE(s.messages.errors.isEmpty()) << s.messages.errors.join(" | ").toStdString();
    EXPECT_EQ(s.server->connectionsAccepted(), 1);
    // Every record stored once, none missing.
    const QList<QVariantList> rows =
        Rows(s.conn,
             QStringLiteral("SELECT SATZNR FROM MESSDATEN WHERE AUFTRAGKEY = %1 ORDER BY SATZNR").arg(key));
    QList<int> numbers, expected;
    for (const QVariantList& row : rows)
        numbers << row[0].toInt();
    for (int n = 1; n <= s.order().ANZAHLDATENSAETZE; ++n)
        expected << n;
    EXPECT_EQ(numbers, expected);
}

// Texts that end in a lower-case letter announce a follow-up frame that never comes, and some controllers
// acknowledge with the bare letter. Neither may stall the link: with a timeout longer than the test, the
// status keeps coming, a start is followed by a status request, and its records are stored.
TEST(StrandLink, FollowUpAnnouncementsAndBareAcknowledgementsKeepTheLinkGoing) {
    SiteOptions options;
    options.timeoutMs = 600000;
    options.controller.bareAcknowledgements = true;
    options.controller.lowerCaseTextEnds = true;
    StrandSite s(options);
    const int key = s.addOrder();
    s.start();
    ASSERT_TRUE(s.waitOnline());
    EXPECT_EQ(s.strand->controller().version, "burnsim 1.0 HTRB27_1 rev b");
    const int polls = s.server->telegramsReceived('Z');
    ASSERT_TRUE(WaitFor([&] { return s.server->telegramsReceived('Z') >= polls + 10; }));

    s.run().select("T-0001");
    s.run().start();
    ASSERT_TRUE(WaitFor([&] { return s.reported().orderKey == key; }));
    ASSERT_TRUE(WaitFor([&] { return s.storedRecords(key) >= 3; }))
        << s.storedRecords(key) << "\n"
        << s.strand->board().traffic.join("\n").toStdString();
    EXPECT_EQ(
        Rows(s.conn,
             QStringLiteral("SELECT STATUS FROM MESSDATEN WHERE AUFTRAGKEY = %1 AND SATZNR = 1").arg(key))
            .value(0)
            .value(0)
            .toString(),
        "3ok");
    EXPECT_NE(s.strand->controller().faultMessage, "Timeout");
    EXPECT_TRUE(s.strand->board().traffic.contains("Folgesatz b"));
}

TEST(StrandLink, AControllerClockOffByMinutesIsSetAtTheNextTick) {
    StrandSite s({.clockOffsetSecs = -600});
    QStringList sent;
    s.start();
    QObject::connect(s.strand.get(), &burnline::Strand::lineLogged,
                     [&](protocol::LogKind kind, const QString& text) {
                         if (kind == protocol::LogKind::Sent && text.startsWith('T')) sent << text;
                     });
    ASSERT_TRUE(WaitFor([&] { return s.server->telegramsReceived('T') == 1; }));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(QRegularExpression("^T\\d{12};$").match(sent[0]).hasMatch()) << sent[0].toStdString();
    EXPECT_LT(std::abs(s.controller->clock().secsTo(QDateTime::currentDateTime())), 60);
    // Once in step, status answers no longer ask for the clock.
    const int polls = s.server->telegramsReceived('Z');
    ASSERT_TRUE(WaitFor([&] { return s.server->telegramsReceived('Z') > polls + 5; }));
    EXPECT_EQ(s.server->telegramsReceived('T'), 1);
    EXPECT_FALSE(s.strand->clockDue());
}

// A controller whose clock refuses every setting still gives its records: the clock is asked again only
// after a record request had its turn.
TEST(StrandLink, AClockThatCannotBeSetDoesNotHoldUpTheRecords) {
    StrandSite s({.clockOffsetSecs = -600});
    s.controller->setErrorAnswer('T', 5);
    // Every answer takes longer than the status interval, so the status is due again at each turn.
    sim::LinkFaults slow;
    slow.delayEvery = 1;
    slow.delayMs = 60;
    s.server->setLinkFaults(slow);
    const int key = s.addOrder(
        {.status = "Versuch aktiv", .hours = 400, .firstHours = 1, .firstCycleMin = 1, .cycleMin = 1});
    s.controllerRuns(key, 30.0 / 60, 400, 1);
    const int held = s.controller->lastRecordNumber();
    ASSERT_GE(held, 30);
    s.start();
    ASSERT_TRUE(WaitFor([&] { return s.order().ANZAHLDATENSAETZE >= held; }, 60000))
        << s.order().ANZAHLDATENSAETZE << " of " << held << " stored, " << s.server->telegramsReceived('T')
        << " clock settings refused";
    EXPECT_EQ(s.storedRecords(key), s.order().ANZAHLDATENSAETZE);
    EXPECT_GT(s.server->telegramsReceived('T'), 1); // and it goes on trying
}

} // namespace
