#pragma once
// A strand controller in simulated time: holds one order, runs it, keeps numbered measurement records and
// answers the telegrams of the controller link. No sockets: the server feeds it telegrams.
#include <protocol/record.h>
#include <protocol/starttelegram.h>
#include <protocol/status.h>
#include <protocol/telegrams.h>
#include <protocol/vocabulary.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <random>

namespace sim {

// The controller speaks the link's shared vocabulary: sim::Running, sim::TestStart, sim::NotReady, …
using protocol::OrderState;
using protocol::PlantState;
using enum htrb::OrderStatus;
using enum protocol::PlantState;
namespace Event = protocol::Event;
namespace Fault = protocol::Fault;
using namespace protocol::Event;
constexpr OrderState NoOrder = OrderState::Created; // reported while the controller holds no order

struct ControllerOptions {
    QDateTime clockStart;   // controller clock at simulated time 0 (whole seconds)
    double clockRate = 1.0; // controller clock seconds per simulated second
    QString version = "burnsim 1.0";
    double limitEventEveryHours = 7; // of test time; 0 = none
    double faultEveryHours = 0;      // of test time; 0 = none
    // The test goes on by itself this long after a fault; 0 = it waits for "F".
    double resumeAfterFaultMinutes = 0;
    quint32 seed = 1;
    // Answers a controller may send that this one does not by default (switches for tests):
    bool bareAcknowledgements = false; // "S#" instead of "S0#"
    bool lowerCaseTextEnds = false;    // version and record status texts end in a lower-case letter
    // A record handed out by "D" stays with the controller until the program acknowledges it by speaking
    // again; when the link is lost first, the next "D" hands it out again. Off: "D" gives a record up
    // at once, and a record answer lost with the connection is lost.
    bool keepRecordsUntilAcknowledged = false;
    // A limit event switches its position off: from its record on, the position measures nothing (both
    // sides report negative values) until the next order starts.
    bool switchOffOnLimit = false;
    // Record time stamps never go back: after the clock was set back, records go on from the last one
    // at the pace of simulated time. For a sped-up clock, which the program keeps setting back to its
    // own time; a controller at real speed stamps its records with its clock as it is set.
    bool steadyRecordTimes = false;
};

class Controller {
public:
    explicit Controller(ControllerOptions options);

    // Lets simulated time pass; events (records, phase ends, faults) happen at their exact times.
    void advance(double seconds);
    double simulatedSeconds() const { return now_; }

    // Handles one telegram without its ";" and returns the whole answer frame including "#".
    QByteArray handle(QByteArrayView telegram);

    // Answers "<letter>?#" for these command letters, or "<letter>E<n>#" (switches for tests).
    void setUnknownCommands(const QByteArray& letters) { unknown_ = letters; }
    void setErrorAnswer(char letter, int faultNumber) { errorAnswers_[letter] = faultNumber; }
    void clearErrorAnswers() { errorAnswers_.clear(); }
    // Called with every record as it is created (a record of what the controller produced).
    void setRecordObserver(std::function<void(const protocol::RecordAnswer&)> observer) {
        recordObserver_ = std::move(observer);
    }

    QDateTime clock() const;
    int orderKey() const { return key_; }
    OrderState orderState() const { return state_; }
    PlantState plantState() const;
    int lastRecordNumber() const { return lastRecord_; }
    int undeliveredRecords() const { return int(records_.size() + handedOut_.size()); }

    // The link's side of record delivery (see keepRecordsUntilAcknowledged).
    void acknowledgeRecords() { handedOut_.clear(); }
    void linkLost();
    int remainingSeconds() const;
    protocol::StatusAnswer status() const;

private:
    struct ActiveFault {
        int number = 0;
        int position = 0;
    };

    QByteArray acknowledge(char letter) const;
    QByteArray answerStatus() const;
    QByteArray answerRecord();
    QByteArray answerStart(QByteArrayView fields);
    QByteArray answerContinue();
    void resume();
    QByteArray answerStop(bool bySwitchOffCriteria);
    QByteArray answerClear();
    QByteArray answerClock(QByteArrayView fields);
    QByteArray answerConfig(QByteArrayView fields);
    QByteArray answerManual(QByteArrayView fields);
    QByteArray answerHv(QByteArrayView fields);

    bool holdsOrder() const { return key_ != 0; }
    bool isRunning() const { return protocol::InProgress(state_); }
    bool voltageOn() const;
    double regulationTarget() const;
    double currentCycle() const;
    double secondsToNextEvent() const;
    double secondsToReach(double target) const;
    void passTime(double seconds);
    void processEventsDue();
    void finishTestTime();
    void raiseFault();
    void addRecord(int event, int position = 0);
    protocol::RecordAnswer measure(int event, int position);
    double leakage(int module, bool positiveSide) const;
    bool fitted(int module, bool positiveSide) const;
    double noise(double amplitude) const;

    ControllerOptions options_;
    mutable std::mt19937 random_; // measurement noise
    double now_ = 0;              // simulated seconds since start
    double clockBaseSim_ = 0;
    QDateTime clockBase_;

    // Order held.
    int key_ = 0;
    protocol::StartFields order_;
    OrderState state_ = Created;
    double remaining_ = 0;      // test time left, s
    double testElapsed_ = 0;    // test time run, s
    double nextCycleAt_ = 0;    // test time of the next storage cycle record
    double nextLimitAt_ = 0;    // test time of the next limit event
    double nextFaultAt_ = 0;    // test time of the next fault
    bool stopAfterRun_ = false; // the after-run was asked for by "A1"
    int limitEventIndex_ = 0;
    int faultIndex_ = 0;
    double resumeAt_ = 0; // simulated time a fault ends by itself
    ActiveFault fault_;
    int pendingEvent_ = 0, pendingEventPosition_ = 0;
    QSet<int> switchedOff_; // modules a limit event switched off
    int lastEvent_ = 0, lastEventPosition_ = 0;

    // Plant.
    double temperature_ = 25; // mean case temperature, °C
    double restTemperature_ = 30;
    bool hvMode_ = false;
    double hvTemperature_ = 0;
    protocol::ManualSetpoints manual_;
    std::array<double, protocol::kModules> offset_{};
    std::array<double, protocol::kModules> leakPos_{}, leakNeg_{};
    std::array<double, protocol::kModules> lastIPos_{}, lastINeg_{};
    double lastRecordAt_ = 0;
    QDateTime lastStamp_;    // time stamp of the last record (steadyRecordTimes)
    double lastStampAt_ = 0; // simulated time of it

    // Records.
    int lastRecord_ = 0;
    std::deque<protocol::RecordAnswer> records_;   // created, not yet fetched
    std::deque<protocol::RecordAnswer> handedOut_; // fetched, not yet acknowledged

    std::function<void(const protocol::RecordAnswer&)> recordObserver_;
    QByteArray unknown_;
    QHash<char, int> errorAnswers_;
};

} // namespace sim
