/*
 * Simulates a controller in simulated time. advance() moves time forward in steps that end exactly
 * at the next due event. passTime moves the case temperature exponentially towards the regulation
 * target and counts test time while the test runs, and processEventsDue turns whatever is due into
 * phase changes, faults and records. handle() reads a telegram's command letter and passes it to
 * an answer method, which changes the order and plant state and returns an acknowledgement, an
 * error answer "<letter>E<n>#", or an encoded status or record. Records are measured from the same
 * status() snapshot that a status answer reports, and they wait in records_ until "D" fetches
 * them; with keepRecordsUntilAcknowledged, a fetched record waits in handedOut_ until it is
 * acknowledged or the link is lost. Noise, offsets and leakage all come from one generator seeded
 * from the options.
 */
#include "sim/controller.h"

#include <protocol/fields.h>
#include <protocol/telegrams.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {
namespace {

using protocol::StartField::Key;
namespace SF = protocol::StartField;

// Returned as the time to the next event when nothing is due, so advance() passes the whole
// requested span in one step.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Tolerance in time and temperature comparisons, so a rounding residue does not make an event miss
// its step.
constexpr double kEpsilon = 1e-6;
constexpr double kAmbient = 25.0;                 // °C
constexpr double kThermalTau = 900.0;             // s: the case temperature settles within about an hour
constexpr double kReachedBand = 0.5;              // K: a temperature counts as reached within this band
// Once more than this many records wait, addRecord drops the oldest one.
constexpr std::size_t kMaxStoredRecords = 100000; // the controller's record memory

// Limit events and faults the simulator raises now and then: number and position base.
struct Located {
    // The event or fault code that is reported.
    int number;
    // The hundreds part of the reported position; raiseFault reports position 0 for a base of 0.
    int positionBase;
};
// Used in turn, indexed by limitEventIndex_.
constexpr Located kLimitEvents[] = {{TemperatureLimit, 0},
                                    {CurrentLimit, 100},
                                    {CurrentLimit, 200},
                                    {GateCurrentLimit, 100},
                                    {GateCurrentLimit, 200}};
// Used in turn, indexed by faultIndex_.
constexpr Located kFaults[] = {
    {Fault::HoodOpen, 0}, {Fault::SumCurrent, 100}, {Fault::GateCurrent, 200}, {Fault::TemperatureRange, 0}};

// Builds an error answer, for example refuse('D', 5) gives "DE5#".
QByteArray refuse(char letter, int fault) {
    return QByteArray(1, letter) + "E" + QByteArray::number(fault) + "#";
}

} // namespace

// random_ can be seeded from options_ because options_ is declared before it.
Controller::Controller(ControllerOptions options) : options_(std::move(options)), random_(options_.seed) {
    // Without a valid clock start, the controller clock starts at the current time.
    clockBase_ = options_.clockStart.isValid() ? options_.clockStart : QDateTime::currentDateTime();
    // Milliseconds are dropped so the clock starts on a whole second.
    clockBase_.setTime(
        QTime(clockBase_.time().hour(), clockBase_.time().minute(), clockBase_.time().second()));
    // Each module gets a fixed offset within ±0.4 K and separate leakage bases for both sides,
    // drawn in this order from the seeded generator, so the same seed gives the same plant.
    std::uniform_real_distribution<double> offset(-0.4, 0.4), leak(0.0002, 0.0006);
    for (int m = 0; m < protocol::kModules; ++m) {
        offset_[m] = offset(random_);
        leakPos_[m] = leak(random_);
        leakNeg_[m] = leak(random_);
    }
}

// "S0#" as this controller answers by default; the bare letter "S#" as some controllers do.
QByteArray Controller::acknowledge(char letter) const {
    return QByteArray(1, letter) + (options_.bareAcknowledgements ? "#" : "0#");
}

QDateTime Controller::clock() const {
    // Clock seconds since the clock was last set, scaled by clockRate and floored to whole
    // milliseconds; for example, 10 simulated seconds at rate 60 add 600 s.
    const double seconds = (now_ - clockBaseSim_) * options_.clockRate;
    return clockBase_.addMSecs(qint64(std::floor(seconds * 1000.0)));
}

int Controller::remainingSeconds() const {
    // Rounds up, with kEpsilon so a rounding residue does not add a second: 12.0000001 gives 12,
    // and 12.2 gives 13.
    return int(std::ceil(remaining_ - kEpsilon));
}

PlantState Controller::plantState() const {
    // HV mode takes precedence, then a fault stop. A running order or any manual setpoint above 0
    // counts as in operation.
    if (hvMode_) return HvMode;
    if (state_ == StoppedByFault) return Malfunction;
    if (isRunning() || manual_.Solltemp > 0 || manual_.Sollspannungpos > 0 || manual_.Sollspannungneg > 0)
        return InOperation;
    return Standby;
}

bool Controller::voltageOn() const {
    // The order's voltages apply only in Running and AfterRun; in every other state the manual
    // setpoints apply.
    return state_ == Running || state_ == AfterRun;
}

double Controller::regulationTarget() const {
    // Order temperatures are in tenths of a degree, so a Setpoint of 1250 regulates to 125 °C.
    if (hvMode_) return hvTemperature_;
    switch (state_) {
    case PreRun:
        return order_[SF::PreRunTemperature] / 10.0;
    case Running:
        return order_[SF::Setpoint] / 10.0;
    case AfterRun:
        return order_[SF::SwitchOffTemperature] / 10.0;
    default:
        break;
    }
    // Outside the order's active phases, the order's rest temperature applies first, then the
    // manual setpoint, then ambient.
    if (holdsOrder() && order_[SF::RestTemperature] > 0) return order_[SF::RestTemperature] / 10.0;
    if (manual_.Solltemp > 0) return manual_.Solltemp;
    return kAmbient;
}

// Storage cycle at the current point of the test: the first one while the first phase lasts.
double Controller::currentCycle() const {
    // While the remaining time is above AfterFirstPhaseSeconds, the first cycle applies, and the
    // later one after that; a missing value takes the other one. For example, with first 60, later
    // 600 and AfterFirstPhaseSeconds 3600, records come every 60 s at 5000 s remaining and every
    // 600 s at 3000 s. With no cycle at all, no cycle record ever falls due.
    double first = order_[SF::FirstCycleSeconds], later = order_[SF::CycleSeconds];
    if (first <= 0) first = later;
    if (later <= 0) later = first;
    const double cycle = remaining_ > order_[SF::AfterFirstPhaseSeconds] + kEpsilon ? first : later;
    return cycle > 0 ? cycle : kInfinity;
}

double Controller::secondsToReach(double target) const {
    // Inverts the exponential approach: the time until the distance to the target falls to 0.5 K,
    // or 0 when it is already inside that band. For example, from 25 °C towards 125 °C this takes
    // 900·ln(100/0.5) ≈ 4768 s.
    const double distance = std::abs(temperature_ - target);
    if (distance <= kReachedBand + kEpsilon) return 0;
    return kThermalTau * std::log(distance / kReachedBand);
}

double Controller::secondsToNextEvent() const {
    switch (state_) {
    case PreRun:
        return secondsToReach(regulationTarget());
    case AfterRun:
        return secondsToReach(regulationTarget());
    case Running: {
        // While Running, the next event is the earliest of test end, storage cycle, limit event
        // and fault, all in test time. An overdue event gives a negative value, which is clamped
        // to 0 so it is handled without passing time.
        double next = std::min(remaining_, nextCycleAt_ - testElapsed_);
        if (options_.limitEventEveryHours > 0) next = std::min(next, nextLimitAt_ - testElapsed_);
        if (options_.faultEveryHours > 0) next = std::min(next, nextFaultAt_ - testElapsed_);
        return std::max(next, 0.0);
    }
    case StoppedByFault:
        // A fault stop without automatic resume waits indefinitely for "F".
        return options_.resumeAfterFaultMinutes > 0 ? std::max(resumeAt_ - now_, 0.0) : kInfinity;
    default:
        // When finished, stopped by the user or holding no order, nothing happens by itself.
        return kInfinity;
    }
}

void Controller::passTime(double seconds) {
    // A zero or negative step changes nothing, so an event due now is handled at the same instant.
    if (seconds <= 0) return;
    const double target = regulationTarget();
    // Exact exponential solution, so splitting a span into steps gives the same temperature as one
    // step, as long as the target does not change.
    temperature_ = target + (temperature_ - target) * std::exp(-seconds / kThermalTau);
    now_ += seconds;
    if (state_ == Running) {
        // Test time and remaining time move only while Running; pre-run, after-run and fault stops
        // do not use them up.
        testElapsed_ += seconds;
        remaining_ = std::max(0.0, remaining_ - seconds);
    }
}

void Controller::advance(double seconds) {
    // Counts zero-length steps in a row.
    int standstill = 0;
    while (seconds > 0) {
        // Each step ends at the next event or at the end of the requested span, whichever comes
        // first.
        const double step = std::min(seconds, secondsToNextEvent());
        passTime(step);
        seconds -= step;
        processEventsDue();
        // An event that stays due without effect must not hold simulated time forever.
        standstill = step > 0 ? 0 : standstill + 1;
        // After more than 100 steps in a row without progress, the rest of the span passes at once
        // and events due within it are not handled.
        if (standstill > 100) {
            passTime(seconds);
            return;
        }
    }
}

void Controller::processEventsDue() {
    // Each pass handles what is due now; a phase change can make the next one due at once.
    for (int guard = 0; guard < 8; ++guard) {
        // The limit of 8 passes bounds a chain of instant phase changes, such as pre-run end, test
        // end and after-run end at one instant.
        const OrderState before = state_;
        if (state_ == PreRun && secondsToReach(regulationTarget()) == 0) {
            state_ = Running;
            // Reaching the pre-run temperature starts the test proper with a PreRunEnd record.
            addRecord(PreRunEnd);
        } else if (state_ == Running) {
            // A due fault takes this whole pass, ahead of limit events and cycle records, and the
            // next fault is scheduled one full interval later.
            if (options_.faultEveryHours > 0 && testElapsed_ >= nextFaultAt_ - kEpsilon) {
                nextFaultAt_ += options_.faultEveryHours * 3600;
                raiseFault();
            } else {
                // A due limit event is only remembered here; it is reported in place of the next
                // storage cycle record.
                if (options_.limitEventEveryHours > 0 && testElapsed_ >= nextLimitAt_ - kEpsilon) {
                    nextLimitAt_ += options_.limitEventEveryHours * 3600;
                    const Located& e = kLimitEvents[limitEventIndex_ % std::size(kLimitEvents)];
                    pendingEvent_ = e.number;
                    // Positions step through the modules 4 at a time: index 0 gives base + 1,
                    // index 1 gives base + 5, wrapping modulo kModules.
                    pendingEventPosition_ = e.positionBase + 1 + (limitEventIndex_ * 4) % protocol::kModules;
                    ++limitEventIndex_;
                }
                // Test end takes precedence over a cycle record due at the same time, and a
                // pending limit event is then not reported.
                if (remaining_ <= kEpsilon) {
                    finishTestTime();
                } else if (testElapsed_ >= nextCycleAt_ - kEpsilon) {
                    if (pendingEvent_ != 0) {
                        addRecord(pendingEvent_, pendingEventPosition_);
                        // % 100 reduces the position to its module, so position 205 switches off
                        // module 5.
                        if (options_.switchOffOnLimit) switchedOff_.insert(pendingEventPosition_ % 100);
                        pendingEvent_ = pendingEventPosition_ = 0;
                    } else {
                        addRecord(StorageCycle);
                    }
                    // The next cycle counts from now, so a late record does not make the following
                    // ones bunch up.
                    nextCycleAt_ = testElapsed_ + currentCycle();
                }
            }
        } else if (state_ == StoppedByFault && options_.resumeAfterFaultMinutes > 0 &&
                   now_ >= resumeAt_ - kEpsilon) {
            resume();
        } else if (state_ == AfterRun && secondsToReach(regulationTarget()) == 0) {
            // The after-run ends with TcpStop when "A1" asked for it, and with TestEnd otherwise.
            state_ = stopAfterRun_ ? StoppedByUser : Finished;
            addRecord(stopAfterRun_ ? TcpStop : TestEnd);
        }
        // Returns when a pass changed nothing and nothing is due at once; a state change or an
        // event due at zero time triggers another pass.
        if (state_ == before && secondsToNextEvent() > 0) return;
    }
}

void Controller::finishTestTime() {
    remaining_ = 0;
    // With a switch-off temperature, the test goes on into the after-run, which processEventsDue
    // ends as Finished once that temperature is reached.
    if (order_[SF::SwitchOffTemperature] > 0) {
        stopAfterRun_ = false;
        state_ = AfterRun;
        return;
    }
    state_ = Finished;
    addRecord(TestEnd);
}

void Controller::raiseFault() {
    const Located& f = kFaults[faultIndex_ % std::size(kFaults)];
    // Faults step through the modules 2 at a time; faults with a position base of 0 report
    // position 0.
    const int module = 1 + (faultIndex_ * 2) % protocol::kModules;
    fault_ = {f.number, f.positionBase > 0 ? f.positionBase + module : 0};
    ++faultIndex_;
    state_ = StoppedByFault;
    // resumeAt_ is in simulated time and is used only when resumeAfterFaultMinutes is above 0.
    resumeAt_ = now_ + options_.resumeAfterFaultMinutes * 60;
    addRecord(StopOnError);
}

bool Controller::fitted(int module, bool positiveSide) const {
    // Without an order every position counts as fitted; with one, a module switched off by a limit
    // event counts as empty on both sides.
    if (!holdsOrder()) return true;
    if (switchedOff_.contains(module)) return false;
    return positiveSide ? order_.positive(module) : order_.negative(module);
}

double Controller::noise(double amplitude) const {
    // Draws from the shared generator, so every call shifts all later noise; runs repeat only for
    // the same sequence of calls.
    return std::uniform_real_distribution<double>(-amplitude, amplitude)(random_);
}

double Controller::leakage(int module, bool positiveSide) const {
    const double volts = positiveSide ? order_[SF::UPos] : order_[SF::UNeg];
    // With no applied voltage there is no leakage.
    const double applied =
        voltageOn() ? volts : (positiveSide ? manual_.Sollspannungpos : manual_.Sollspannungneg);
    if (applied <= 0) return 0;
    // The junction is taken as 2 K above the case; at a case temperature of 25 °C the factor is
    // 2^(2/11) ≈ 1.13.
    const double junction = temperature_ + 2.0;
    const double base = positiveSide ? leakPos_[module - 1] : leakNeg_[module - 1];
    // Leakage roughly doubles every 11 K and grows with the blocking voltage.
    return base * (applied / 1000.0) * std::pow(2.0, (junction - kAmbient) / 11.0);
}

protocol::StatusAnswer Controller::status() const {
    protocol::StatusAnswer s;
    s.clock = clock();
    s.clockText = s.clock.toString(QStringLiteral("yyMMddHHmmss"));
    s.plantState = plantState();
    // The fault number and position are reported only while stopped by a fault.
    if (state_ == StoppedByFault) {
        s.faultNumber = fault_.number;
        s.faultPosition = fault_.position;
    }
    s.orderState = state_;
    s.orderKey = key_;
    s.lastEvent = lastEvent_;
    s.lastEventPosition = lastEventPosition_;
    s.recordCount = lastRecord_;
    s.remainingSeconds = remainingSeconds();
    s.tSetpoint = regulationTarget();
    // tRest reports the value set by "I", not the order's rest temperature.
    s.tRest = restTemperature_;
    const bool on = voltageOn();
    s.uPos = on ? order_[SF::UPos] : manual_.Sollspannungpos;
    s.uNeg = on ? order_[SF::UNeg] : manual_.Sollspannungneg;
    // The order's gate voltage is in hundredths of a volt.
    const double gateVolts = on ? order_[SF::UGate] / 100.0 : manual_.UGate;
    for (int m = 1; m <= protocol::kModules; ++m) {
        const int i = m - 1;
        s.tc[i] = temperature_ + offset_[i] + noise(0.05);
        // Each module gets its positive (DRM) and then its negative (RRM) side, and the currents
        // are summed per side.
        for (bool positive : {true, false}) {
            auto& current = positive ? s.iDrm : s.iRrm;
            auto& gateCurrent = positive ? s.igPos : s.igNeg;
            auto& gateVoltage = positive ? s.ugPos : s.ugNeg;
            auto& junction = positive ? s.tjPos : s.tjNeg;
            auto& diode = positive ? s.tdPos : s.tdNeg;
            if (!fitted(m, positive)) {
                // Empty positions report negative values: nothing measured there.
                current[i] = -0.001;
                gateCurrent[i] = gateVoltage[i] = -0.01;
                junction[i] = diode[i] = -0.1;
                continue;
            }
            const double leak = leakage(m, positive);
            current[i] = leak * (1.0 + noise(0.01));
            gateVoltage[i] = gateVolts;
            gateCurrent[i] = gateVolts != 0 ? 0.02 + 0.003 * m : 0;
            junction[i] = s.tc[i] + 1.5 + 0.15 * m + leak * 0.5 + (positive ? 0.3 : 0);
            diode[i] = s.tc[i] + 0.8 + 0.1 * m + (positive ? 0 : 0.2);
            (positive ? s.iSumPos : s.iSumNeg) += current[i];
        }
    }
    // The calibration values repeat the current sums.
    s.calDrm = s.iSumPos;
    s.calRrm = s.iSumNeg;
    if (holdsOrder()) {
        s.controlMode = order_[SF::ControlMode];
        s.settling = order_[SF::Settling] == 1 && state_ == Running && testElapsed_ < order_[100];
        s.trend = order_[SF::Trend] == 1 && state_ == Running;
    }
    // The switch for tests appends " rev b", so the version text ends in a lower-case letter.
    s.version = options_.version + (options_.lowerCaseTextEnds ? " rev b" : "");
    return s;
}

protocol::RecordAnswer Controller::measure(int event, int position) {
    // The record is built from one status snapshot, which also draws noise, so measuring advances
    // the generator just as a status answer does.
    const protocol::StatusAnswer s = status();
    protocol::RecordAnswer r;
    // Numbers rise by one per record, starting after the order's record count.
    r.number = ++lastRecord_;
    r.time = s.clock;
    // The stamp is at least the previous stamp plus the simulated time since then at clockRate.
    // For example, a previous stamp of 12:00:00, then 30 s later at rate 2 with the clock set back
    // to 11:00, gives 12:01:00.
    if (options_.steadyRecordTimes) {
        if (lastStamp_.isValid()) {
            const QDateTime paced =
                lastStamp_.addMSecs(qint64(std::floor((now_ - lastStampAt_) * options_.clockRate * 1000.0)));
            r.time = std::max(r.time, paced);
        }
        lastStamp_ = r.time;
        lastStampAt_ = now_;
    }
    r.event = event;
    r.eventPosition = position;
    r.remainingSeconds = s.remainingSeconds;
    htrb::TMessdaten& v = r.values;
    // At least one second, so two records at the same simulated time do not divide by zero. For
    // example, a leakage current rising from 0.010 to 0.012 over 30 min gives a trend of 0.004 per
    // hour.
    const double hours = std::max(now_ - lastRecordAt_, 1.0) / 3600.0;
    for (int i = 0; i < protocol::kModules; ++i) {
        v.TC[i] = s.tc[i];
        v.TCSoll[i] = s.tSetpoint;
        v.I_DRM[i] = s.iDrm[i];
        v.I_RRM[i] = s.iRrm[i];
        v.Ig_pos[i] = s.igPos[i];
        v.Ig_neg[i] = s.igNeg[i];
        v.ug_pos[i] = s.ugPos[i];
        v.ug_neg[i] = s.ugNeg[i];
        v.Tj_pos[i] = s.tjPos[i];
        v.Tj_neg[i] = s.tjNeg[i];
        v.Td_pos[i] = s.tdPos[i];
        v.Td_neg[i] = s.tdNeg[i];
        // Change of the leakage current per hour since the previous record.
        v.ITrend_pos[i] = (s.iDrm[i] - lastIPos_[i]) / hours;
        v.ITrend_neg[i] = (s.iRrm[i] - lastINeg_[i]) / hours;
        lastIPos_[i] = s.iDrm[i];
        lastINeg_[i] = s.iRrm[i];
    }
    lastRecordAt_ = now_;
    v.I_Mon_Pos = s.iSumPos;
    v.I_Mon_Neg = s.iSumNeg;
    v.U_Mon_Pos = s.uPos;
    v.U_Mon_Neg = s.uNeg;
    v.U_DRM = s.uPos;
    v.U_RRM = s.uNeg;
    v.I_DRM_SUM = s.iSumPos;
    v.I_RRM_SUM = s.iSumNeg;
    v.RegelModus = s.controlMode;
    v.Einregeln = s.settling;
    v.Trend = s.trend;
    // The order state as its code: a text ending in a lower-case letter would announce a follow-up frame,
    // which only the switch for tests produces.
    v.STATUS = QString::number(int(state_)) + (options_.lowerCaseTextEnds ? "ok" : "");
    return r;
}

void Controller::addRecord(int event, int position) {
    // The last event and its position are reported in the status answer.
    lastEvent_ = event;
    lastEventPosition_ = position;
    records_.push_back(measure(event, position));
    // The observer sees each record before a full memory drops the oldest, so it still sees every
    // record.
    if (recordObserver_) recordObserver_(records_.back());
    if (records_.size() > kMaxStoredRecords) records_.pop_front();
}

QByteArray Controller::handle(QByteArrayView telegram) {
    // Everything before the first capital letter is skipped.
    while (!telegram.isEmpty() && !(telegram.front() >= 'A' && telegram.front() <= 'Z'))
        telegram = telegram.sliced(1); // line ends or noise in front of the command letter
    // An empty or letterless telegram gets no answer at all.
    if (telegram.isEmpty()) return {};
    const char letter = telegram.front();
    const QByteArrayView fields = telegram.sliced(1);
    // The switches for tests act before normal handling: unknown letters first, then configured
    // error answers.
    if (unknown_.contains(letter)) return QByteArray(1, letter) + "?#";
    if (errorAnswers_.contains(letter)) return refuse(letter, errorAnswers_.value(letter));
    switch (letter) {
    case 'Z':
        return answerStatus();
    case 'D':
        return answerRecord();
    case 'S':
        return answerStart(fields);
    case 'F':
        return answerContinue();
    case 'A':
        // A field of 1 asks for a stop by the switch-off criteria; any other value stops at once.
        return answerStop(protocol::IntField(fields) == 1);
    case 'M':
        return answerClear();
    case 'T':
        return answerClock(fields);
    case 'I':
        return answerConfig(fields);
    case 'C':
        return answerManual(fields);
    case 'Q':
        return answerHv(fields);
    default:
        // Any other letter is answered as unknown.
        return QByteArray(1, letter) + "?#";
    }
}

QByteArray Controller::answerStatus() const {
    return protocol::EncodeStatusAnswer(status());
}

QByteArray Controller::answerRecord() {
    // Without a waiting record, "D" is refused with NoRecord.
    if (records_.empty()) return refuse('D', Fault::NoRecord);
    const protocol::RecordAnswer r = records_.front();
    records_.pop_front();
    // Without keepRecordsUntilAcknowledged, the record is gone once it is answered.
    if (options_.keepRecordsUntilAcknowledged) handedOut_.push_back(r);
    return protocol::EncodeRecordAnswer(r);
}

void Controller::linkLost() {
    // Older than everything still waiting: they go out first again, in their order.
    records_.insert(records_.begin(), handedOut_.begin(), handedOut_.end());
    handedOut_.clear();
}

QByteArray Controller::answerStart(QByteArrayView fields) {
    // While an order is in progress, a new start is refused with NotReady.
    if (isRunning()) return refuse('S', Fault::NotReady);
    const protocol::StartFields order = protocol::DecodeStartTelegram(fields);
    // The key must be positive and exactly 18 positions must be given; otherwise the start is
    // refused and the held order stays as it was.
    if (order[Key] <= 0 || order.positions.size() != 18) return refuse('S', Fault::Unexpected);
    order_ = order;
    key_ = order[Key];
    // A new order discards the previous order's waiting and handed-out records and resets manual
    // mode, HV mode, faults and switched-off modules.
    records_.clear();
    handedOut_.clear();
    lastRecord_ = std::max(0, order[SF::RecordCount]);
    remaining_ = std::max(0, order[SF::RemainingSeconds]);
    testElapsed_ = 0;
    hvMode_ = false;
    manual_ = {};
    fault_ = {};
    pendingEvent_ = pendingEventPosition_ = 0;
    switchedOff_.clear();
    stopAfterRun_ = false;
    // A pre-run temperature above 0 starts with the pre-run; otherwise the test runs at once.
    state_ = order[SF::PreRunTemperature] > 0 ? PreRun : Running;
    lastRecordAt_ = now_;
    addRecord(TestStart);
    // Cycle, limit and fault times are in test time, which starts at 0; a first cycle of 60 makes
    // the first storage record due at 60 s.
    nextCycleAt_ = currentCycle();
    nextLimitAt_ = options_.limitEventEveryHours * 3600;
    nextFaultAt_ = options_.faultEveryHours * 3600;
    // Handles whatever is due at once; for example, a pre-run already within 0.5 K of its
    // temperature becomes Running with PreRunEnd before the acknowledgement.
    processEventsDue();
    return acknowledge('S');
}

QByteArray Controller::answerContinue() {
    // Continuing needs an order that was stopped by the user or by a fault and still has test time
    // left.
    if (!holdsOrder() || !(state_ == StoppedByUser || state_ == StoppedByFault) || remaining_ <= 0)
        return refuse('F', Fault::NotReady);
    resume();
    processEventsDue();
    return acknowledge('F');
}

void Controller::resume() {
    fault_ = {};
    // A test that stopped before any test time ran goes back into its pre-run.
    const bool preRunDone = order_[SF::PreRunTemperature] <= 0 || testElapsed_ > 0;
    state_ = preRunDone ? Running : PreRun;
    addRecord(Resumed);
}

QByteArray Controller::answerStop(bool bySwitchOffCriteria) {
    if (state_ == PreRun || state_ == Running) {
        // "A1" with a switch-off temperature enters the after-run, and its TcpStop record comes
        // only when that temperature is reached; otherwise the stop is immediate.
        if (bySwitchOffCriteria && order_[SF::SwitchOffTemperature] > 0) {
            state_ = AfterRun;
            stopAfterRun_ = true;
        } else {
            state_ = StoppedByUser;
            addRecord(TcpStop);
        }
    } else if (state_ == AfterRun && !bySwitchOffCriteria) {
        state_ = StoppedByUser;
        addRecord(TcpStop);
    }
    // Handles what is due at once, then acknowledges in every state, even when nothing changed.
    processEventsDue();
    return acknowledge('A');
}

QByteArray Controller::answerClear() {
    // Clears without checking the state, even while an order runs.
    key_ = 0;
    order_ = {};
    state_ = Created;
    records_.clear();
    handedOut_.clear();
    lastRecord_ = 0;
    lastEvent_ = lastEventPosition_ = 0;
    remaining_ = testElapsed_ = 0;
    fault_ = {};
    hvMode_ = false;
    manual_ = {};
    return acknowledge('M');
}

QByteArray Controller::answerClock(QByteArrayView fields) {
    const QDateTime t = protocol::DateTimeField(fields);
    // A field that yields NoDate is refused; otherwise the clock counts on from the given time.
    if (t.date() == protocol::NoDate()) return refuse('T', Fault::Unexpected);
    clockBase_ = t;
    clockBaseSim_ = now_;
    return acknowledge('T');
}

QByteArray Controller::answerConfig(QByteArrayView fields) {
    // Only the first field is read, in tenths of a degree.
    restTemperature_ = protocol::FieldList(fields).integer(1) / 10.0;
    return acknowledge('I');
}

QByteArray Controller::answerManual(QByteArrayView fields) {
    if (isRunning()) return refuse('C', Fault::NotReady);
    const protocol::FieldList f(fields);
    // The temperature is in tenths, the voltages are taken as given, the currents are in
    // thousandths and the gate values in hundredths; for example, a first field of 1500 sets 150
    // °C.
    manual_.Solltemp = f.integer(1) / 10.0;
    manual_.Sollspannungpos = f.integer(2);
    manual_.MaxStrompos = f.integer(3) / 1000.0;
    manual_.MaxStromGesamtpos = f.integer(4) / 1000.0;
    manual_.Sollspannungneg = f.integer(5);
    manual_.MaxStromneg = f.integer(6) / 1000.0;
    manual_.MaxStromGesamtneg = f.integer(7) / 1000.0;
    manual_.UGate = f.integer(8) / 100.0;
    manual_.IGatemaxPos = f.integer(9) / 100.0;
    manual_.IGatemaxNeg = f.integer(10) / 100.0;
    // Setting manual values ends HV mode.
    hvMode_ = false;
    return acknowledge('C');
}

QByteArray Controller::answerHv(QByteArrayView fields) {
    const protocol::FieldList f(fields);
    // A second field of 1 enters HV mode with the temperature from field 3 in tenths of a degree;
    // any other value leaves HV mode, even while an order runs.
    if (f.integer(2) == 1) {
        if (isRunning()) return refuse('Q', Fault::NotReady);
        hvMode_ = true;
        hvTemperature_ = f.integer(3) / 10.0;
    } else {
        hvMode_ = false;
    }
    return acknowledge('Q');
}

} // namespace sim
