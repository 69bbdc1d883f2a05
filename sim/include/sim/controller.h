#pragma once
// A strand controller in simulated time: holds one order, runs it, keeps numbered measurement records and
// answers the telegrams of the controller link. No sockets: the server feeds it telegrams.
#include <protocol/record.h>
#include <protocol/starttelegram.h>
#include <protocol/status.h>
#include <protocol/telegrams.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <deque>
#include <random>

namespace sim {

// Order states as the controller reports them (status field 6).
enum OrderState : int {
    NoOrder = 0,
    PreRun = 2,         // "Vorlauf aktiv"
    Running = 3,        // "Versuch aktiv"
    AfterRun = 4,       // "Nachlauf (Abschaltkrit.)"
    StoppedByUser = 6,  // "Versuch gestoppt PC-User"
    StoppedByFault = 8, // "Versuch gestoppt Fehler"
    Finished = 9,       // "Versuch beendet"
};

// Plant states (status field 2).
enum PlantState : int { Standby = 0, InOperation = 1, Interruption = 2, Malfunction = 3, HvMode = 4 };

// Controller events carried by the records.
enum Event : int {
    TestStart = 1,
    PreRunEnd = 2,
    TcpStop = 4,
    StopOnError = 5,
    Resumed = 6,
    StorageCycle = 7,
    TestEnd = 8,
};

struct ControllerOptions {
    QDateTime clockStart;   // controller clock at simulated time 0 (whole seconds)
    double clockRate = 1.0; // controller clock seconds per simulated second
    QString version = "burnsim 1.0";
    double limitEventEveryHours = 7; // of test time; 0 = none
    double faultEveryHours = 0;      // of test time; 0 = none
    quint32 seed = 1;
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

    QDateTime clock() const;
    int orderKey() const { return key_; }
    int orderState() const { return state_; }
    int plantState() const;
    int lastRecordNumber() const { return lastRecord_; }
    int undeliveredRecords() const { return int(records_.size()); }
    int remainingSeconds() const;
    protocol::StatusAnswer status() const;

private:
    struct Fault {
        int number = 0;
        int position = 0;
    };

    QByteArray answerStatus() const;
    QByteArray answerRecord();
    QByteArray answerStart(QByteArrayView fields);
    QByteArray answerContinue();
    QByteArray answerStop(bool bySwitchOffCriteria);
    QByteArray answerClear();
    QByteArray answerClock(QByteArrayView fields);
    QByteArray answerConfig(QByteArrayView fields);
    QByteArray answerManual(QByteArrayView fields);
    QByteArray answerHv(QByteArrayView fields);

    bool holdsOrder() const { return key_ != 0; }
    bool isRunning() const { return state_ == PreRun || state_ == Running || state_ == AfterRun; }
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
    int state_ = NoOrder;
    double remaining_ = 0;      // test time left, s
    double testElapsed_ = 0;    // test time run, s
    double nextCycleAt_ = 0;    // test time of the next storage cycle record
    double nextLimitAt_ = 0;    // test time of the next limit event
    double nextFaultAt_ = 0;    // test time of the next fault
    bool stopAfterRun_ = false; // the after-run was asked for by "A1"
    int limitEventIndex_ = 0;
    int faultIndex_ = 0;
    Fault fault_;
    int pendingEvent_ = 0, pendingEventPosition_ = 0;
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

    // Records.
    int lastRecord_ = 0;
    std::deque<protocol::RecordAnswer> records_; // created, not yet fetched

    QByteArray unknown_;
    QHash<char, int> errorAnswers_;
};

} // namespace sim
