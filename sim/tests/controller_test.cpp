/*
 * Tests sim::Controller directly, without the Server: telegrams go in through handle without their
 * ';' and time passes only through advance, so every result can be reproduced. Each test builds
 * its own Controller from quietOptions, starts an order built from an OrderShape with
 * StartTelegram, and reads it back through statusOf, which decodes one "Z" answer, and fetchAll,
 * which drains the records with "D". Because fetching hands records out, a later fetchAll sees
 * only what came after the previous one. Table-driven tests tag every expectation with the case or
 * step name so a failing row can be found.
 */
#include "sim/controller.h"

#include <protocol/fields.h>
#include <protocol/record.h>
#include <protocol/starttelegram.h>
#include <protocol/status.h>
#include <protocol/telegrams.h>

#include <gtest/gtest.h>
#include <vector>

using namespace sim;

namespace {

// Fixed start of the controller clock, so record times can be compared with exact values as kStart
// plus minutes.
const QDateTime kStart(QDate(2025, 3, 1), QTime(8, 0, 0));

// Limit events are off, so records come only from the storage cycles and the events a test asks
// for; tests that want limit events set limitEventEveryHours again.
ControllerOptions quietOptions() {
    ControllerOptions o;
    o.clockStart = kStart;
    o.limitEventEveryHours = 0;
    return o;
}

// Brace lists in the tests fill these fields in order, e.g. {3, 0, 0, 60, 0, 3} is 3 hours in
// total, no first phase, an hourly cycle, no stored records and 3 hours left. The defaults give 4
// hours with a first hour at 15 minutes, then hourly.
struct OrderShape {
    int totalHours = 4;
    int firstHours = 1;
    int firstCycleMin = 15;
    int cycleMin = 60;
    // Records the order already holds; numbering goes on after them, so 12 gives a first record
    // numbered 13.
    int storedRecords = 0;
    // May be less than totalHours, as for a restarted order that has already run part of its time.
    double remainingHours = 4;
    // 0 leaves the pre-run off: order sets WARTEN_BIS_TEMP only for a value above 0, and
    // ABSCHALTEN_JEDEC likewise for switchOffTemperature.
    double preRunTemperature = 0;
    double switchOffTemperature = 0;
};

// Key 31 and setpoint 125 are what the status checks compare against; the two sides get different
// voltages, 1200 and 1000, so a swap would show. P leaves its ninth entry false, which the
// measured-value test checks as index 8 reporting negative values.
htrb::TAuftragskopf order(const OrderShape& shape) {
    htrb::TAuftragskopf o;
    o.AUFTRAGKEY = 31;
    o.T_CASE = 125;
    o.U_S_POS = 1200;
    o.U_S_NEG = 1000;
    o.U_GATE = -15;
    o.DAUER_GESAMT_STD = shape.totalHours;
    o.DAUER_1_STD = shape.firstHours;
    o.SPEICHERFREQ_1_MIN = shape.firstCycleMin;
    o.SPEICHERFREQ_GESAMT_MIN = shape.cycleMin;
    o.ANZAHLDATENSAETZE = shape.storedRecords;
    o.RESTLAUFZEIT = shape.remainingHours;
    o.WARTEN_BIS_TEMP = shape.preRunTemperature > 0;
    o.VORLAUF_TEMP = shape.preRunTemperature;
    o.ABSCHALTEN_JEDEC = shape.switchOffTemperature > 0;
    o.JEDEC_TEMP = shape.switchOffTemperature;
    o.P = {true, true, true, true, true, true, true, true, false};
    o.M.fill(true);
    return o;
}

// The Controller takes a telegram without its ';', as the Server passes it on; the check catches a
// test telegram written without it.
QByteArray send(Controller& c, const QByteArray& telegram) {
    EXPECT_TRUE(telegram.endsWith(';'));
    return c.handle(QByteArrayView(telegram).chopped(1));
}

// sliced(1, size - 2) keeps the bytes between the answer letter and the closing '#': a 40-byte
// frame gives 38 bytes to decode.
protocol::StatusAnswer statusOf(Controller& c) {
    const QByteArray frame = c.handle("Z");
    return protocol::DecodeStatusAnswer(QByteArrayView(frame).sliced(1, frame.size() - 2));
}

// Each "D" hands out the oldest record still held; the loop stops at "DE5#", which a controller
// with nothing to hand out answers, as "D;" without an order does in the clock test.
std::vector<protocol::RecordAnswer> fetchAll(Controller& c) {
    std::vector<protocol::RecordAnswer> records;
    for (QByteArray frame = c.handle("D"); frame != "DE5#"; frame = c.handle("D"))
        records.push_back(protocol::DecodeRecordAnswer(QByteArrayView(frame).sliced(1, frame.size() - 2)));
    return records;
}

struct ExpectedRecord {
    int minutes; // controller clock minutes after the start
    // Event code the record carries; the schedule test checks the first record against event 1
    // whatever is written here.
    int event;
};

struct ScheduleCase {
    const char* name;
    OrderShape shape;
    // Number expected on the first record; the later ones count up by one.
    int firstNumber;
    std::vector<ExpectedRecord> records;
};

} // namespace

// Each case starts its order and then advances 24 hours at once, more than any case runs, so the
// order must be finished with all its records waiting. In the first case the first hour is stored
// every 15 minutes (0 to 60), then hourly until the end record at 240. In the restart case 10 -
// 2.5 = 7.5 hours have run, past the one-hour first phase, so the hourly cycle holds from the
// start and the end comes at 150 minutes.
TEST(Controller, CreatesRecordsAtTheStorageCyclesOfTheOrder) {
    const std::vector<ScheduleCase> cases = {
        {"first phase then later cycle",
         {},
         1,
         {{0, 1}, {15, 7}, {30, 7}, {45, 7}, {60, 7}, {120, 7}, {180, 7}, {240, 8}}},
        {"single cycle", {3, 0, 0, 60, 0, 3}, 1, {{0, 1}, {60, 7}, {120, 7}, {180, 8}}},
        {"cycle not dividing the duration", {2, 2, 50, 50, 0, 2}, 1, {{0, 1}, {50, 7}, {100, 7}, {120, 8}}},
        {"restart with stored records and less time left",
         {10, 1, 15, 60, 12, 2.5},
         13,
         {{0, 13}, {60, 7}, {120, 7}, {150, 8}}},
    };
    // A cycle that does not divide the duration is cut short: 50 minutes over 2 hours places
    // records at 0, 50 and 100 and the end record at 120, not 150.
    for (const auto& c : cases) {
        Controller controller(quietOptions());
        // ASSERT leaves the whole test when an order is refused, since none of the later checks
        // would mean anything.
        ASSERT_EQ(send(controller, protocol::StartTelegram(order(c.shape), 30)), "S0#") << c.name;
        controller.advance(24 * 3600);
        EXPECT_EQ(controller.orderState(), Finished) << c.name;
        const auto records = fetchAll(controller);
        ASSERT_EQ(records.size(), c.records.size()) << c.name;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].number, c.firstNumber + int(i)) << c.name;
            EXPECT_EQ(records[i].time, kStart.addSecs(c.records[i].minutes * 60))
                << c.name << " record " << i;
            // The first record is always checked against event 1, so its table entry, 13 in the
            // restart case, is not read.
            const int expectedEvent = i == 0 ? 1 : c.records[i].event;
            EXPECT_EQ(records[i].event, expectedEvent) << c.name << " record " << i;
        }
        // The end record leaves no test time.
        EXPECT_EQ(records.back().remainingSeconds, 0) << c.name;
        // The status count matches the last number and so includes stored records: 16 in the
        // restart case, not 4.
        EXPECT_EQ(statusOf(controller).recordCount, records.back().number) << c.name;
    }
}

// Each step sends its telegram if it has one, lets its hours pass, checks both states and drains
// the records. lastEvent is compared with the newest record of that step alone, since earlier
// steps drained theirs, and 0 skips the check.
TEST(Controller, RunsThroughThePlantAndOrderStates) {
    struct Step {
        const char* what;
        QByteArray telegram; // empty: let time pass
        double hours;
        QByteArray answer;
        OrderState orderState;
        PlantState plantState;
        int lastEvent;
    };
    OrderShape shape;
    shape.totalHours = 10;
    shape.remainingHours = 10;
    // Pre-run keeps the order in PreRun until 100 is reached, which the steps expect within 2.5
    // hours but not within 0.5.
    shape.preRunTemperature = 100;
    // With a switch-off temperature, "A1" goes through AfterRun and stops only once cooled to it,
    // as the steps after "stop by switch-off criteria" show.
    shape.switchOffTemperature = 60;
    // The steps share one controller, so their order is the state path: the "E4" refusals come
    // while an order runs, and manual and HV commands are accepted only after "M" has cleared the
    // order.
    const std::vector<Step> steps = {
        {"start with pre-run", protocol::StartTelegram(order(shape), 30), 0, "S0#", PreRun, InOperation,
         TestStart},
        {"pre-run heats up", {}, 0.5, {}, PreRun, InOperation, 0},
        {"pre-run ends at temperature", {}, 2, {}, Running, InOperation, StorageCycle},
        {"second start refused", protocol::StartTelegram(order(shape), 30), 0, "SE4#", Running, InOperation,
         0},
        {"manual values refused", "C1250,1200,500,10000,1000,500,10000,1500,100,100;", 0, "CE4#", Running,
         InOperation, 0},
        {"HV mode refused", "Q1,1,1200;", 0, "QE4#", Running, InOperation, 0},
        {"stop", "A0;", 0, "A0#", StoppedByUser, Standby, TcpStop},
        {"continue", "F;", 0, "F0#", Running, InOperation, Resumed},
        {"stop by switch-off criteria", "A1;", 0, "A0#", AfterRun, InOperation, 0},
        {"after-run cools to the switch-off temperature", {}, 3, {}, StoppedByUser, Standby, TcpStop},
        {"continue to the end", "F;", 0, "F0#", Running, InOperation, Resumed},
        {"test time ends with after-run", {}, 20, {}, Finished, Standby, TestEnd},
        {"continue a finished order refused", "F;", 0, "FE4#", Finished, Standby, 0},
        {"clear", "M;", 0, "M0#", NoOrder, Standby, 0},
        {"HV mode on", "Q1,1,1200;", 0, "Q0#", NoOrder, HvMode, 0},
        {"HV mode off", "Q1,0;", 0, "Q0#", NoOrder, Standby, 0},
        {"manual operation", "C1250,1200,500,10000,1000,500,10000,1500,100,100;", 0, "C0#", NoOrder,
         InOperation, 0},
    };
    Controller controller(quietOptions());
    for (const auto& s : steps) {
        // An empty telegram means that only time passes in this step.
        if (!s.telegram.isEmpty()) {
            EXPECT_EQ(send(controller, s.telegram), s.answer) << s.what;
        }
        // A step of 0 hours advances nothing, so the checks see the state the telegram left.
        controller.advance(s.hours * 3600);
        const protocol::StatusAnswer status = statusOf(controller);
        EXPECT_EQ(status.orderState, s.orderState) << s.what;
        EXPECT_EQ(status.plantState, s.plantState) << s.what;
        const auto records = fetchAll(controller);
        if (s.lastEvent != 0) {
            ASSERT_FALSE(records.empty()) << s.what;
            EXPECT_EQ(records.back().event, s.lastEvent) << s.what;
        }
    }
    // After "M" both the order key and its record count are back to 0.
    EXPECT_EQ(statusOf(controller).orderKey, 0);
    EXPECT_EQ(statusOf(controller).recordCount, 0);
}

TEST(Controller, MeasuredValuesBehaveLikeAPlant) {
    OrderShape shape;
    // A 100-hour order, so nothing ends during the 5 hours 10 minutes simulated here.
    shape.totalHours = 100;
    shape.remainingHours = 100;
    Controller controller(quietOptions());
    send(controller, protocol::StartTelegram(order(shape), 30));
    controller.advance(600);
    // After 10 minutes the case is still heating: every module reads below 110.
    const protocol::StatusAnswer warming = statusOf(controller);
    controller.advance(5 * 3600);
    const protocol::StatusAnswer settled = statusOf(controller);

    EXPECT_EQ(settled.orderKey, 31);
    EXPECT_DOUBLE_EQ(settled.tSetpoint, 125);
    EXPECT_DOUBLE_EQ(settled.uPos, 1200);
    EXPECT_DOUBLE_EQ(settled.uNeg, 1000);
    // Test time counts down with advance: 360000 - 18000 - 600 = 341400 seconds.
    EXPECT_EQ(settled.remainingSeconds, 100 * 3600 - 5 * 3600 - 600);
    for (int m = 0; m < protocol::kModules; ++m) {
        EXPECT_LT(warming.tc[m], 110) << m;
        EXPECT_NEAR(settled.tc[m], 125, 1.0) << m;
        EXPECT_GT(settled.tjNeg[m], settled.tc[m]) << m;
        EXPECT_GT(settled.tdNeg[m], settled.tc[m]) << m;
        // Compared with the early status, so the leakage current must have grown while heating.
        EXPECT_GT(settled.iRrm[m], warming.iRrm[m]) << "leakage rises with temperature, module " << m + 1;
        EXPECT_GT(settled.iRrm[m], 0.0);
        EXPECT_LT(settled.iRrm[m], 5.0);
    }
    // Position 9 has no device on the positive side: its values are negative (nothing measured).
    EXPECT_LT(settled.iDrm[8], 0);
    EXPECT_LT(settled.tjPos[8], 0);
    EXPECT_GT(settled.iDrm[0], 0);
    // iSumPos is checked against the first eight positions only; index 8 stays out, as its
    // negative marker would lower the sum.
    double sum = 0;
    for (int m = 0; m < 8; ++m)
        sum += settled.iDrm[m];
    EXPECT_NEAR(settled.iSumPos, sum, 0.01);
}

TEST(Controller, LimitEventsAndFaultsAppearWhenAskedFor) {
    // Limit events every hour and a fault at 2.5 hours on a 10-hour order with a 30-minute cycle
    // and no first phase. The fault stops test time, so after 3 hours of advancing 7.5 hours are
    // left; the limit events at 60 and 120 minutes take the place of the cycle records there and
    // carry their own positions.
    ControllerOptions options = quietOptions();
    options.limitEventEveryHours = 1;
    options.faultEveryHours = 2.5;
    OrderShape shape{10, 0, 0, 30, 0, 10};
    Controller controller(options);
    send(controller, protocol::StartTelegram(order(shape), 30));
    controller.advance(3 * 3600);
    const protocol::StatusAnswer stopped = statusOf(controller);
    EXPECT_EQ(stopped.orderState, StoppedByFault);
    EXPECT_EQ(stopped.plantState, Malfunction);
    EXPECT_EQ(stopped.faultNumber, 2);
    EXPECT_EQ(stopped.remainingSeconds, int(7.5 * 3600));
    EXPECT_EQ(stopped.lastEvent, StopOnError);

    struct Expected {
        int minutes, event, position;
    };
    const std::vector<Expected> expected = {
        {0, TestStart, 0},     {30, StorageCycle, 0}, {60, 64, 1},
        {90, StorageCycle, 0}, {120, 96, 105},        {150, StopOnError, 0},
    };
    const auto records = fetchAll(controller);
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].time, kStart.addSecs(expected[i].minutes * 60)) << i;
        EXPECT_EQ(records[i].event, expected[i].event) << i;
        EXPECT_EQ(records[i].eventPosition, expected[i].position) << i;
    }
    // "F" continues after the fault and clears its number.
    EXPECT_EQ(send(controller, "F;"), "F0#");
    EXPECT_EQ(statusOf(controller).faultNumber, 0);
    EXPECT_EQ(statusOf(controller).orderState, Running);
}

// A controller set to go on after a fault: the stop lasts the given time, then the test resumes with
// its record, test time standing still meanwhile.
TEST(Controller, AFaultEndsByItselfWhenAskedFor) {
    ControllerOptions options = quietOptions();
    options.faultEveryHours = 2.5;
    options.resumeAfterFaultMinutes = 20;
    Controller controller(options);
    send(controller, protocol::StartTelegram(order({10, 0, 0, 30, 0, 10}), 30));
    controller.advance(3 * 3600);
    const protocol::StatusAnswer s = statusOf(controller);
    EXPECT_EQ(s.orderState, Running);
    EXPECT_EQ(s.faultNumber, 0);
    // The fault comes at 150 minutes and the controller resumes 20 minutes later at 170; those 20
    // minutes do not count, so 3 hours of advancing use 2 h 40 min of test time: 36000 - 9600 =
    // 26400 seconds left.
    EXPECT_EQ(s.remainingSeconds, 10 * 3600 - (3 * 3600 - 20 * 60));
    std::vector<std::pair<int, QDateTime>> stopAndResume;
    for (const protocol::RecordAnswer& r : fetchAll(controller))
        if (r.event == StopOnError || r.event == Resumed) stopAndResume.push_back({r.event, r.time});
    const std::vector<std::pair<int, QDateTime>> expected = {{StopOnError, kStart.addSecs(150 * 60)},
                                                             {Resumed, kStart.addSecs(170 * 60)}};
    EXPECT_EQ(stopAndResume, expected);
}

TEST(Controller, AnswersClockAndConfigurationAndInjectedFaults) {
    // One controller with no order: the clock telegram is accepted and an all-zero one refused
    // with E6, "I" is accepted, "D" finds no record, the unknown "X" gets "?", and "F" has nothing
    // to continue.
    Controller controller(quietOptions());
    struct Case {
        QByteArray telegram, answer;
    };
    const Case cases[] = {
        {"T240307090504;", "T0#"},
        {"T000000000000;", "TE6#"},
        {"I300,110,50,3000,1500,1500,50,0,0;", "I0#"},
        {"D;", "DE5#"},
        {"X;", "X?#"},
        {"F;", "FE4#"},
        {"\r\nZ;", ""}, // checked below: noise in front of the letter is skipped
    };
    for (const auto& c : cases) {
        const QByteArray answer = send(controller, c.telegram);
        if (!c.answer.isEmpty())
            EXPECT_EQ(answer, c.answer) << c.telegram.constData();
        else
            EXPECT_TRUE(answer.startsWith('Z') && answer.endsWith('#')) << answer.constData();
    }
    // The time set by the first case reads back both as a date-time and as the same twelve digits
    // it was sent with.
    EXPECT_EQ(statusOf(controller).clock, QDateTime(QDate(2024, 3, 7), QTime(9, 5, 4)));
    EXPECT_EQ(statusOf(controller).clockText, "240307090504");
    EXPECT_DOUBLE_EQ(statusOf(controller).tRest, 30);

    // setUnknownCommands makes even a known letter answer "?", and setErrorAnswer replaces an
    // answer with the given fault until clearErrorAnswers restores the normal status.
    controller.setUnknownCommands("Q");
    controller.setErrorAnswer('Z', 5);
    EXPECT_EQ(send(controller, "Q1,0;"), "Q?#");
    EXPECT_EQ(send(controller, "Z;"), "ZE5#");
    controller.clearErrorAnswers();
    EXPECT_TRUE(send(controller, "Z;").startsWith("Z"));
}

// Answers some controllers in the field give: the bare letter as acknowledgement, and texts that end in a
// lower-case letter (which the link reads as the announcement of a follow-up frame).
TEST(Controller, AnswersAsFieldControllersDoWhenSwitched) {
    struct Case {
        const char* name;
        bool bare, lowerCase;
        QByteArray clearAnswer;
        bool statusEndsLowerCase, recordEndsLowerCase;
    };
    // Each case changes one switch from the default: the start and clear acknowledgements show the
    // bare form, and the status and record frames show the lower-case ending.
    const Case cases[] = {
        {"default", false, false, "M0#", false, false},
        {"bare acknowledgements", true, false, "M#", false, false},
        {"lower-case text ends", false, true, "M0#", true, true},
    };
    for (const Case& c : cases) {
        ControllerOptions options = quietOptions();
        options.bareAcknowledgements = c.bare;
        options.lowerCaseTextEnds = c.lowerCase;
        Controller controller(options);
        EXPECT_EQ(send(controller, protocol::StartTelegram(order(OrderShape{}), 30)), c.bare ? "S#" : "S0#")
            << c.name;
        auto endsLowerCase = [](const QByteArray& frame) {
            // size - 2 is the byte before the closing '#'.
            const char last = frame.at(frame.size() - 2); // before "#"
            return last >= 'a' && last <= 'z';
        };
        EXPECT_EQ(endsLowerCase(send(controller, "Z;")), c.statusEndsLowerCase) << c.name;
        // The order just started has its start record waiting, so "D" returns a record frame.
        const QByteArray record = send(controller, "D;");
        ASSERT_TRUE(record.startsWith('D')) << c.name;
        EXPECT_EQ(endsLowerCase(record), c.recordEndsLowerCase) << c.name;
        EXPECT_EQ(send(controller, "M;"), c.clearAnswer) << c.name;
    }
}

namespace {
// Record number of a "D" answer, or 0 for another letter or an error answer such as "DE5#", so a
// missing record fails the comparison instead of the decode.
int numberOf(const QByteArray& frame) {
    if (!frame.startsWith('D') || frame.startsWith("DE")) return 0;
    return protocol::DecodeRecordAnswer(QByteArrayView(frame).sliced(1, frame.size() - 2)).number;
}
} // namespace

// What becomes of a record whose answer went out just before the link was lost.
TEST(ControllerRecords, ALostRecordAnswerIsHandedOutAgainOnlyByAControllerThatKeepsIt) {
    struct Case {
        bool keep;
        std::vector<int> afterLoss; // record numbers "D" gives after the link was lost
    };
    // 45 minutes of the default order give records 1 to 4. Record 1 is acknowledged, record 2 is
    // handed out and then the link is lost: a keeping controller takes 2 back, leaving 2, 3 and 4
    // (three undelivered), while one that does not keep it loses 2 and leaves 3 and 4.
    for (const Case& c : {Case{true, {2, 3, 4}}, Case{false, {3, 4}}}) {
        ControllerOptions options = quietOptions();
        options.keepRecordsUntilAcknowledged = c.keep;
        Controller controller(options);
        send(controller, protocol::StartTelegram(order({}), 30));
        controller.advance(45 * 60); // records at 0, 15, 30, 45 minutes
        EXPECT_EQ(numberOf(controller.handle("D")), 1);
        controller.acknowledgeRecords(); // the program spoke again: record 1 arrived
        EXPECT_EQ(numberOf(controller.handle("D")), 2);
        controller.linkLost();
        EXPECT_EQ(controller.undeliveredRecords(), c.keep ? 3 : 2);
        std::vector<int> numbers;
        for (const protocol::RecordAnswer& r : fetchAll(controller))
            numbers.push_back(r.number);
        EXPECT_EQ(numbers, c.afterLoss) << (c.keep ? "keeps" : "gives up");
    }
}

// What the controller produced, as a long run's check counts it: every record once, as it was created.
TEST(ControllerRecords, TheObserverSeesEveryRecordOnceAsItIsCreated) {
    ControllerOptions options = quietOptions();
    // Faults every 2 hours, each resumed after 10 minutes, add stop and resume records to the
    // cycle records over the 5 hours.
    options.faultEveryHours = 2;
    options.resumeAfterFaultMinutes = 10;
    Controller controller(options);
    std::vector<protocol::RecordAnswer> seen;
    controller.setRecordObserver([&](const protocol::RecordAnswer& r) { seen.push_back(r); });
    send(controller, protocol::StartTelegram(order({}), 30));
    controller.advance(5 * 3600);
    // The observer must see each number from 1 to lastRecordNumber once and in order, and each "D"
    // answer afterwards must match the encoding of what it saw byte for byte.
    ASSERT_EQ(int(seen.size()), controller.lastRecordNumber());
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].number, int(i) + 1);
    for (const protocol::RecordAnswer& r : seen)
        EXPECT_EQ(controller.handle("D"), protocol::EncodeRecordAnswer(r)) << "handed out as observed";
}

// A controller set to switch off on limit events: the position of the event measures nothing from its
// record on (both sides), the others measure on; a new order has every position again.
TEST(Controller, ALimitEventSwitchesItsPositionOffWhenAskedFor) {
    ControllerOptions options = quietOptions();
    options.limitEventEveryHours = 1;
    options.switchOffOnLimit = true;
    Controller controller(options);
    const OrderShape shape{10, 0, 0, 30, 0, 10};
    send(controller, protocol::StartTelegram(order(shape), 30));
    // Advancing 59 and then 2 more minutes brackets the first limit event, so the two statuses
    // show before and after it.
    controller.advance(59 * 60);
    EXPECT_GT(statusOf(controller).iDrm[0], 0);
    controller.advance(2 * 60); // the first limit event (temperature, position 1) comes at 60 min
    const protocol::StatusAnswer after = statusOf(controller);
    // Index 0 is position 1: after the event its values on both sides are negative, while index 4
    // still measures.
    EXPECT_LT(after.iDrm[0], 0);
    EXPECT_LT(after.iRrm[0], 0);
    EXPECT_LT(after.tjPos[0], 0);
    EXPECT_GT(after.iDrm[4], 0);
    EXPECT_GT(after.tc[0], 0); // the case temperature of the plate is still measured

    EXPECT_EQ(send(controller, "A0;"), "A0#");
    EXPECT_EQ(send(controller, "M;"), "M0#");
    // Stopping, clearing and starting a new order gives position 1 back.
    send(controller, protocol::StartTelegram(order(shape), 30));
    EXPECT_GT(statusOf(controller).iDrm[0], 0);
}

// A sped-up clock set back to the program's time: its records go on at the simulated pace, a clock at
// real speed stamps its records with the clock as set.
TEST(ControllerRecords, ASteadyClockNeverStampsARecordEarlierThanTheOneBefore) {
    // Each case builds a fresh controller and order; SCOPED_TRACE marks which mode a failure
    // belongs to.
    const struct { bool steady; } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steady);
        ControllerOptions options = quietOptions();
        options.steadyRecordTimes = c.steady;
        Controller controller(options);
        std::vector<protocol::RecordAnswer> seen;
        controller.setRecordObserver([&](const protocol::RecordAnswer& r) { seen.push_back(r); });
        send(controller, protocol::StartTelegram(order({}), 30));
        // At 15 minutes and 1 second the records at 0 and 15 minutes exist, and the next one is
        // due 15 simulated minutes later.
        controller.advance(15 * 60 + 1);
        ASSERT_EQ(seen.size(), 2u);
        // The clock stands at 08:15 and is set back an hour.
        send(controller, protocol::SetClock(kStart.addSecs(15 * 60 + 1 - 3600)));
        controller.advance(3 * 3600);
        for (std::size_t i = 1; i < seen.size(); ++i) {
            const qint64 step = seen[i - 1].time.secsTo(seen[i].time);
            // The third record comes 900 simulated seconds after the second; a controller that
            // stamps with the clock, now set back 3600 s, puts it 900 - 3600 = -2700 s from the
            // second, while a steady one keeps the 900.
            if (i == 2)
                EXPECT_EQ(step, c.steady ? 15 * 60 : 15 * 60 - 3600) << "record " << i + 1;
            else
                EXPECT_GE(step, 0) << "record " << i + 1;
        }
    }
}
