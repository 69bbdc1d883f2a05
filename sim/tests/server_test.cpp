// The simulator over real TCP sockets on 127.0.0.1, spoken to through the telegram codec.
#include "sim/server.h"

#include <protocol/frames.h>
#include <protocol/names.h>
#include <protocol/record.h>
#include <protocol/starttelegram.h>
#include <protocol/status.h>
#include <protocol/telegrams.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace sim;

namespace {

// Guard against a hanging test only; nothing is asserted about how long anything takes.
constexpr int kPatienceMs = 20000;

// The test entry's application object: the in-process server lives in its event loop.
QCoreApplication& app() {
    return *QCoreApplication::instance();
}

// The program side of the link: sends a telegram, then collects frames until the awaited answer is in.
class Link {
public:
    explicit Link(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        waitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    // The frames answering one telegram (the awaited one and its follow-ups).
    QList<protocol::Frame> command(const QByteArray& telegram) {
        socket_.write(telegram);
        buffer_.setAwaitedLetter(telegram.front());
        QList<protocol::Frame> frames;
        waitFor([&] {
            buffer_.append(socket_.readAll());
            frames += buffer_.takeFrames();
            return buffer_.awaitedLetter() == 0 || !connected();
        });
        return frames;
    }

    protocol::Frame single(const QByteArray& telegram) {
        const auto frames = command(telegram);
        EXPECT_EQ(frames.size(), 1) << telegram.constData();
        return frames.isEmpty() ? protocol::Frame{} : frames.front();
    }

    protocol::StatusAnswer status() {
        const protocol::Frame f = single(protocol::StatusRequest());
        EXPECT_EQ(f.kind, protocol::Frame::Kind::Answer);
        return protocol::DecodeStatusAnswer(f.fields);
    }

    void waitUntilClosed() {
        waitFor([this] { return !connected(); });
    }

    // Serves the event loop (the in-process server lives there) until the condition holds.
    template <typename Condition> void waitFor(Condition done) {
        const QDeadlineTimer deadline(kPatienceMs);
        while (!done() && !deadline.hasExpired()) {
            app().processEvents(QEventLoop::AllEvents, 5);
            socket_.waitForReadyRead(5);
        }
        ASSERT_TRUE(done()) << "no answer from the simulator";
    }

private:
    QTcpSocket socket_;
    protocol::FrameBuffer buffer_;
};

htrb::TAuftragskopf fourHourOrder() {
    htrb::TAuftragskopf o;
    o.AUFTRAGKEY = 77;
    o.T_CASE = 150;
    o.U_S_POS = o.U_S_NEG = 1700;
    o.DAUER_GESAMT_STD = 4;
    o.DAUER_1_STD = 1;
    o.SPEICHERFREQ_1_MIN = 10;
    o.SPEICHERFREQ_GESAMT_MIN = 30;
    o.RESTLAUFZEIT = 4;
    o.P.fill(true);
    o.M.fill(true);
    return o;
}

// The program burnsim, started on port 0.
class SimProcess {
public:
    explicit SimProcess(const QStringList& arguments) {
        process_.setProgram(BURNSIM_PATH);
        process_.setArguments(QStringList{"--port", "0"} + arguments);
        process_.start();
        EXPECT_TRUE(process_.waitForStarted(kPatienceMs));
        QByteArray line;
        const QDeadlineTimer deadline(kPatienceMs);
        while (!line.endsWith('\n') && !deadline.hasExpired() && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(100);
            line += process_.readLine();
        }
        EXPECT_TRUE(line.startsWith("PORT ")) << line.constData();
        port_ = quint16(line.mid(5).trimmed().toUInt());
    }
    ~SimProcess() {
        process_.kill();
        process_.waitForFinished(kPatienceMs);
    }
    quint16 port() const { return port_; }

private:
    QProcess process_;
    quint16 port_ = 0;
};

class SimOverTcp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app(); }
};

} // namespace

// A sped-up simulator whose clock the program keeps setting back to its own time: the records' time
// stamps never go back.
TEST_F(SimOverTcp, ASpedUpSimulatorStampsItsRecordsInOrderWhateverTheClockIsSetTo) {
    SimProcess sim({"--speed", "2400", "--limit-events-every", "0"});
    ASSERT_NE(sim.port(), 0);
    Link link(sim.port());
    ASSERT_EQ(link.single(protocol::StartTelegram(fourHourOrder(), 30)).kind, protocol::Frame::Kind::Answer);
    const QDateTime past = QDateTime::currentDateTime().addDays(-1);
    link.waitFor([&] {
        link.single(protocol::SetClock(past)); // as a program does with a clock off by minutes
        return link.status().orderState == Finished;
    });
    const htrb::TAuftragskopf order = fourHourOrder();
    const protocol::MessageNames names;
    std::vector<double> stamps;
    for (;;) {
        const protocol::Frame f = link.single(protocol::RecordRequest());
        if (f.isError()) break;
        stamps.push_back(
            protocol::ToMessdaten(protocol::DecodeRecordAnswer(f.fields), order, names).ZEITPUNKT);
    }
    ASSERT_EQ(stamps.size(), 13u);
    for (std::size_t i = 1; i < stamps.size(); ++i)
        EXPECT_GE(stamps[i], stamps[i - 1]) << "record " << i + 1;
}

TEST_F(SimOverTcp, OrderOfFourHoursGivesItsRecordsNumberedWithoutGapsAtTheStorageCycles) {
    SimProcess sim({"--speed", "20000", "--limit-events-every", "0"});
    ASSERT_NE(sim.port(), 0);
    Link link(sim.port());
    const protocol::Frame started = link.single(protocol::StartTelegram(fourHourOrder(), 30));
    ASSERT_EQ(started.kind, protocol::Frame::Kind::Answer);

    protocol::StatusAnswer status;
    link.waitFor([&] {
        status = link.status();
        return status.orderState == Finished;
    });
    EXPECT_EQ(status.orderKey, 77);
    EXPECT_EQ(status.remainingSeconds, 0);

    // 0, 10 … 60 minutes in the first hour, then every 30 minutes up to 240.
    std::vector<int> expectedMinutes = {0, 10, 20, 30, 40, 50, 60, 90, 120, 150, 180, 210, 240};
    ASSERT_EQ(status.recordCount, int(expectedMinutes.size()));

    htrb::TAuftragskopf order = fourHourOrder();
    const protocol::MessageNames names;
    std::vector<htrb::TMessdaten> stored;
    for (;;) {
        const protocol::Frame f = link.single(protocol::RecordRequest());
        if (f.isError()) {
            EXPECT_EQ(names.FaultName(f.faultNumber, 0), "Datensatz nicht vorhanden");
            break;
        }
        stored.push_back(protocol::ToMessdaten(protocol::DecodeRecordAnswer(f.fields), order, names));
    }
    ASSERT_EQ(stored.size(), expectedMinutes.size());
    const double start = stored.front().ZEITPUNKT;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].SATZNR, int(i) + 1);
        EXPECT_EQ(stored[i].AUFTRAGKEY, 77);
        EXPECT_NEAR((stored[i].ZEITPUNKT - start) * 24 * 60, expectedMinutes[i], 1e-6) << "record " << i + 1;
        EXPECT_NEAR(stored[i].ZEIT_STD, expectedMinutes[i] / 60.0, 1e-3) << "record " << i + 1;
    }
    EXPECT_EQ(stored.front().EREIGNIS, "Versuchsstart");
    EXPECT_EQ(stored[1].EREIGNIS, "Speicherzyklus");
    EXPECT_EQ(stored.back().EREIGNIS, "Versuchsende");
    EXPECT_EQ(stored.back().STATUS, "9");
}

TEST_F(SimOverTcp, StartsHoldingARunningOrderAndReportsItsClockOffset) {
    SimProcess sim({"--speed", "1", "--running-order", "12", "--order-hours", "100", "--order-first-hours",
                    "2", "--order-first-cycle-min", "30", "--order-cycle-min", "60", "--order-elapsed-hours",
                    "5", "--clock-offset-min", "-600", "--ident", "STRANG_1"});
    Link link(sim.port());
    const protocol::StatusAnswer s = link.status();
    EXPECT_EQ(s.orderKey, 12);
    EXPECT_EQ(s.orderState, Running);
    EXPECT_EQ(s.plantState, InOperation);
    // Records at 0, 30, 60, 90, 120, then 180, 240, 300 minutes.
    EXPECT_EQ(s.recordCount, 8);
    EXPECT_LE(s.remainingSeconds, 95 * 3600);
    EXPECT_GT(s.remainingSeconds, 94 * 3600);
    EXPECT_NEAR(s.tc[0], 125, 1.5);
    EXPECT_GT(std::abs(s.clock.secsTo(QDateTime::currentDateTime())), 500 * 60);
    EXPECT_TRUE(s.version.contains("STRANG_1"));
}

TEST_F(SimOverTcp, CommandLineFaultSwitchesGiveUnknownAndErrorAnswers) {
    SimProcess sim({"--unknown", "Q", "--error-answer", "D=5", "--error-answer", "F=2"});
    Link link(sim.port());
    const protocol::MessageNames names;
    struct Case {
        QByteArray telegram;
        protocol::Frame::Kind kind;
        QString faultText;
    };
    const Case cases[] = {
        {"Q1,0;", protocol::Frame::Kind::Unknown, ""},
        {"D;", protocol::Frame::Kind::Error, "Datensatz nicht vorhanden"},
        {"F;", protocol::Frame::Kind::Error, "Haube offen"},
        {"Z;", protocol::Frame::Kind::Answer, ""},
    };
    for (const auto& c : cases) {
        const protocol::Frame f = link.single(c.telegram);
        EXPECT_EQ(f.kind, c.kind) << c.telegram.constData();
        EXPECT_EQ(names.FaultName(f.faultNumber, 0), c.faultText) << c.telegram.constData();
    }
}

class InProcessSim : public SimOverTcp {
protected:
    void SetUp() override {
        ControllerOptions options;
        options.limitEventEveryHours = 0;
        controller_ = std::make_unique<Controller>(options);
        server_ = std::make_unique<Server>(*controller_, 3600);
        ASSERT_TRUE(server_->listen(0));
    }
    std::unique_ptr<Controller> controller_;
    std::unique_ptr<Server> server_;
};

TEST_F(InProcessSim, DisturbedLinksStillDeliverWholeFramesInOrder) {
    struct Case {
        const char* name;
        LinkFaults faults;
    };
    const Case cases[] = {
        {"split answers", {true, 0, 0, 0, 0, 0}},
        {"every answer late", {false, 1, 60, 0, 0, 0}},
        {"garbage in front of every answer", {false, 0, 0, 0, 1, 0}},
        {"everything at once", {true, 2, 60, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        server_->setLinkFaults(c.faults);
        Link link(server_->port());
        link.single(protocol::StartTelegram(fourHourOrder(), 30));
        for (int i = 0; i < 4; ++i) {
            const protocol::StatusAnswer s = link.status();
            EXPECT_EQ(s.orderKey, 77) << c.name;
            EXPECT_EQ(s.version, "burnsim 1.0") << c.name;
            const protocol::Frame record = link.single(protocol::RecordRequest());
            EXPECT_EQ(record.letter, 'D') << c.name;
        }
        link.single(protocol::LogOff());
    }
}

TEST_F(InProcessSim, KeepsItsStateAcrossADroppedConnection) {
    LinkFaults faults;
    faults.dropEvery = 3;
    server_->setLinkFaults(faults);
    Link first(server_->port());
    first.single(protocol::StartTelegram(fourHourOrder(), 30));
    const protocol::StatusAnswer before = first.status();
    EXPECT_TRUE(first.command(protocol::StatusRequest()).isEmpty()); // third answer: dropped
    first.waitUntilClosed();

    server_->setLinkFaults({});
    Link second(server_->port());
    const protocol::StatusAnswer after = second.status();
    EXPECT_EQ(after.orderKey, before.orderKey);
    EXPECT_GE(after.recordCount, before.recordCount);
    EXPECT_EQ(second.single(protocol::RecordRequest()).letter, 'D');
    EXPECT_EQ(server_->connectionsAccepted(), 2);
    EXPECT_EQ(server_->telegramsReceived('S'), 1);
}

TEST_F(InProcessSim, ANewClientReplacesTheOldOne) {
    Link first(server_->port());
    first.status();
    Link second(server_->port());
    EXPECT_EQ(second.status().orderKey, 0);
    first.waitUntilClosed();
    EXPECT_FALSE(first.connected());
}

namespace {

// The bare byte stream from the simulator, as the program's socket receives it.
class RawClient {
public:
    explicit RawClient(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        pumpUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
    }
    void send(const QByteArray& telegram) {
        socket_.write(telegram);
        socket_.waitForBytesWritten(kPatienceMs);
    }
    // Serves the event loop (the in-process server) until the condition holds.
    template <typename Condition> void pumpUntil(Condition done) {
        const QDeadlineTimer deadline(kPatienceMs);
        while (!done() && !deadline.hasExpired()) {
            app().processEvents(QEventLoop::AllEvents, 5);
            socket_.waitForReadyRead(5);
            received_ += socket_.readAll();
        }
        ASSERT_TRUE(done()) << "no answer from the simulator";
    }
    int frames() const { return int(received_.count('#')); }
    const QByteArray& received() const { return received_; }

private:
    QTcpSocket socket_;
    QByteArray received_;
};

} // namespace

// A controller answers in order, one whole answer after the other, whatever the fault switches: the next
// telegram arrives while an answer's second part, or a held-back answer, is still due.
TEST_F(InProcessSim, AnswersNeitherInterleaveNorOvertakeEachOther) {
    const int statusCommas = int(controller_->handle("Z").count(','));
    struct Case {
        const char* name;
        LinkFaults faults;
        int pauseMs; // the server is not served meanwhile: whatever is due then competes with the telegram
    };
    const Case cases[] = {
        {"split answers", {true, 0, 0, 0, 0, 0}, 80},
        {"the second answer held back", {false, 2, 2500, 0, 0, 0}, 2600},
        {"split and held back", {true, 2, 2500, 0, 0, 0}, 2600},
    };
    for (const Case& c : cases) {
        server_->setLinkFaults(c.faults);
        RawClient client(server_->port());
        client.send("Z;");
        client.pumpUntil([&] { return !client.received().isEmpty(); });
        client.send("D;");
        const int handled = server_->telegramsReceived('D');
        client.pumpUntil([&] { return server_->telegramsReceived('D') > handled; });
        client.send("Z;");
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        client.pumpUntil([&] { return client.frames() >= 3; });

        const QList<QByteArray> frames = client.received().split('#');
        ASSERT_EQ(frames.size(), 4) << c.name << ": " << client.received().constData();
        EXPECT_EQ(frames[0].count(','), statusCommas) << c.name << ": " << frames[0].constData();
        EXPECT_EQ(frames[1], "DE5") << c.name;
        EXPECT_EQ(frames[2].count(','), statusCommas) << c.name << ": " << frames[2].constData();
        EXPECT_TRUE(frames[0].startsWith('Z') && frames[2].startsWith('Z')) << c.name;
    }
}

// A status answer that a record request follows comes late, right in front of the record answer, as a
// client meets it that gave the status up after its timeout and now awaits the record. One that another
// status request follows is sent in front of that one's answer, which is held in its place; the answers
// keep the order of their telegrams, and once the count is used up nothing is held.
TEST_F(InProcessSim, HeldStatusAnswersComeInFrontOfTheNextRecordAnswer) {
    LinkFaults faults;
    faults.lateStatusBeforeRecord = 1;
    server_->setLinkFaults(faults);
    RawClient client(server_->port());
    client.send("Z;");
    client.pumpUntil([&] { return server_->telegramsReceived('Z') == 1; });
    client.send("Z;");
    client.pumpUntil([&] { return server_->telegramsReceived('Z') == 2 && client.frames() == 1; });
    EXPECT_EQ(server_->lateStatusAnswersSent(), 0);
    client.send("D;");
    client.pumpUntil([&] { return client.frames() == 3; });
    EXPECT_EQ(server_->lateStatusAnswersSent(), 1);
    client.send("Z;");
    client.pumpUntil([&] { return client.frames() == 4; });

    const QList<QByteArray> frames = client.received().split('#');
    ASSERT_EQ(frames.size(), 5) << client.received().constData();
    EXPECT_TRUE(frames[0].startsWith('Z') && frames[1].startsWith('Z') && frames[3].startsWith('Z'))
        << client.received().constData();
    EXPECT_EQ(frames[2], "DE5"); // no order: no record
    EXPECT_EQ(server_->lateStatusAnswersSent(), 1);
}

// Dropped connections on record answers: a controller that keeps its records until acknowledged
// delivers every record at least once, with every other fault switch on as well; one that gives them up
// loses the dropped answers' records.
TEST(SimRecordDelivery, DroppedRecordAnswersAreLostUnlessTheControllerKeepsThem) {
    app();
    struct Case {
        const char* name;
        bool keep;
        LinkFaults faults;
        bool complete;
    };
    const Case cases[] = {
        {"keeps its records", true, {false, 0, 0, 3, 0, 0}, true},
        {"gives them up", false, {false, 0, 0, 3, 0, 0}, false},
        {"keeps them, every fault at once", true, {true, 4, 300, 5, 3, 0}, true},
    };
    for (const Case& c : cases) {
        ControllerOptions options;
        options.limitEventEveryHours = 0;
        options.keepRecordsUntilAcknowledged = c.keep;
        Controller controller(options);
        Server server(controller, 20000);
        ASSERT_TRUE(server.listen(0));
        {
            Link link(server.port());
            link.single(protocol::StartTelegram(fourHourOrder(), 30));
            link.waitFor([&] { return link.status().orderState == Finished; });
        }
        server.setLinkFaults(c.faults);
        std::set<int> numbers;
        for (int connection = 0; connection < 50; ++connection) {
            Link link(server.port());
            bool drained = false;
            while (link.connected() && !drained) {
                for (const protocol::Frame& f : link.command(protocol::RecordRequest())) {
                    ASSERT_EQ(f.letter, 'D') << c.name;
                    if (f.isError())
                        drained = true;
                    else
                        numbers.insert(protocol::DecodeRecordAnswer(f.fields).number);
                }
            }
            if (drained) break;
        }
        const int produced = controller.lastRecordNumber();
        ASSERT_EQ(produced, 13);
        EXPECT_EQ(int(numbers.size()) == produced, c.complete) << c.name;
    }
}
