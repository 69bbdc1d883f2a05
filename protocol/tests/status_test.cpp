/*
 * Checks how the comma-separated status answer decodes into StatusAnswer. statusBody makes field n
 * hold the text of n, so each member can be compared with its field number divided by its scale
 * factor. Other tests cover state numbers outside their enumerations, an answer shorter than
 * kStatusFieldCount fields, and a round trip through EncodeStatusAnswer. In the round trip, the
 * 'Z'…'#' frame is cut down to the bare body before decoding.
 */
#include "protocol/fields.h"
#include "protocol/status.h"

#include <gtest/gtest.h>

using namespace protocol;

namespace {

// A status answer body whose field n holds value(n); selected fields replaced.
QByteArray statusBody(const std::map<int, QByteArray>& fields, int count = kStatusFieldCount) {
    QByteArray body;
    for (int n = 1; n <= count; ++n) {
        if (n > 1) body.append(',');
        const auto it = fields.find(n);
        body.append(it != fields.end() ? it->second : QByteArray::number(n));
    }
    return body;
}

} // namespace

// Field 2 = 3 gives Malfunction and field 6 = 8 gives StoppedByFault. All other fields keep their
// numbers, so tSetpoint is field 11 over factor 10, which is 1.1.
TEST(StatusAnswer, EveryFieldLandsInItsPlaceWithItsFactor) {
    const StatusAnswer s =
        DecodeStatusAnswer(statusBody({{1, "240131123456"}, {2, "3"}, {6, "8"}, {135, "V2.1"}}));
    EXPECT_EQ(s.clockText, "240131123456");
    EXPECT_EQ(s.clock, QDateTime(QDate(2024, 1, 31), QTime(12, 34, 56)));
    EXPECT_EQ(s.plantState, PlantState::Malfunction);
    EXPECT_EQ(s.faultNumber, 3);
    EXPECT_EQ(s.faultPosition, 4);
    EXPECT_EQ(s.lastEventPosition, 5);
    EXPECT_EQ(s.lastEvent, 8);
    EXPECT_EQ(s.orderState, OrderState::StoppedByFault);
    EXPECT_EQ(s.orderKey, 7);
    EXPECT_EQ(s.recordCount, 9);
    EXPECT_EQ(s.remainingSeconds, 10);
    EXPECT_DOUBLE_EQ(s.tSetpoint, 1.1);
    EXPECT_DOUBLE_EQ(s.tRest, 1.2);
    struct Group {
        const char* name;
        const ModuleValues& values;
        int firstField;
        double factor;
    };
    // Each group spans nine consecutive fields, one per module. For example, I_DRM module 3 reads
    // field 24 and divides it by 1000, giving 0.024.
    const Group groups[] = {
        {"TC", s.tc, 13, 10},      {"I_DRM", s.iDrm, 22, 1000}, {"I_RRM", s.iRrm, 31, 1000},
        {"IG+", s.igPos, 46, 100}, {"IG-", s.igNeg, 55, 100},   {"UG+", s.ugPos, 64, 100},
        {"UG-", s.ugNeg, 73, 100}, {"TJ+", s.tjPos, 82, 10},    {"TJ-", s.tjNeg, 91, 10},
        {"TD+", s.tdPos, 100, 10}, {"TD-", s.tdNeg, 109, 10},
    };
    for (const auto& g : groups)
        for (int m = 0; m < kModules; ++m)
            EXPECT_DOUBLE_EQ(g.values[m], (g.firstField + m) / g.factor) << g.name << " module " << m + 1;
    EXPECT_DOUBLE_EQ(s.calDrm, 0.040);
    EXPECT_DOUBLE_EQ(s.calRrm, 0.041);
    EXPECT_DOUBLE_EQ(s.uPos, 4.2);
    EXPECT_DOUBLE_EQ(s.uNeg, 4.3);
    EXPECT_DOUBLE_EQ(s.iSumPos, 0.044);
    EXPECT_DOUBLE_EQ(s.iSumNeg, 0.045);
    EXPECT_EQ(s.controlMode, 118);
    EXPECT_FALSE(s.settling); // 119 is not 1
    // Every default field except the first holds a number other than 1, so trend also reads false.
    EXPECT_FALSE(s.trend);
    EXPECT_EQ(s.version, "V2.1");
}

// Numbers past the end of a table, negative numbers, non-numeric text and an empty field all
// decode to the first enumerator, Standby or Created. Plant 4 and order 9 are still inside their
// tables, so 10 is the first order number outside.
TEST(StatusAnswer, StateFieldsOutsideTheirTablesReadAsTheFirstState) {
    using P = PlantState;
    using O = OrderState;
    struct Case {
        QByteArray plant, order;
        PlantState expectedPlant;
        OrderState expectedOrder;
    };
    const Case cases[] = {
        {"7", "9", P::Standby, O::Finished},   {"4", "10", P::HvMode, O::Created},
        {"-1", "-2", P::Standby, O::Created},  {"x", "", P::Standby, O::Created},
        {"1", "2", P::InOperation, O::PreRun},
    };
    for (const auto& c : cases) {
        const StatusAnswer s = DecodeStatusAnswer(statusBody({{2, c.plant}, {6, c.order}}));
        EXPECT_EQ(s.plantState, c.expectedPlant) << c.plant.constData();
        EXPECT_EQ(s.orderState, c.expectedOrder) << c.order.constData();
    }
}

TEST(StatusAnswer, ShortAnswerLeavesMissingFieldsZeroAndZeroClockMeansNoDate) {
    // The nine fields fill clock through recordCount. remainingSeconds, tc and version keep their
    // zero or empty defaults, and an all-zero clock text yields no date.
    const StatusAnswer s = DecodeStatusAnswer("000000000000,1,2,203,0,3,17,0,12");
    EXPECT_EQ(s.clock.date(), NoDate());
    EXPECT_EQ(s.plantState, PlantState::InOperation);
    EXPECT_EQ(s.faultNumber, 2);
    EXPECT_EQ(s.faultPosition, 203);
    EXPECT_EQ(s.orderKey, 17);
    EXPECT_EQ(s.recordCount, 12);
    EXPECT_EQ(s.remainingSeconds, 0);
    EXPECT_DOUBLE_EQ(s.tc[8], 0);
    EXPECT_TRUE(s.version.isEmpty());
}

// Each value is a whole number of its field's unit, so it survives the integer scaling: uNeg
// 1000.5 × 10 is 10005, and iSumPos 5.535 × 1000 is 5535.
TEST(StatusAnswer, EncodedAnswerDecodesToTheSameValues) {
    StatusAnswer s;
    s.clock = QDateTime(QDate(2025, 6, 1), QTime(8, 30, 0));
    s.clockText = "250601083000";
    s.plantState = PlantState::InOperation;
    s.orderState = OrderState::Running;
    s.orderKey = 42;
    s.lastEvent = 96;
    s.lastEventPosition = 203;
    s.recordCount = 17;
    s.remainingSeconds = 36000;
    s.tSetpoint = 125;
    s.tRest = 30;
    for (int m = 0; m < kModules; ++m) {
        s.tc[m] = 124.5 + m / 10.0;
        s.iDrm[m] = 0.123 * (m + 1);
        s.iRrm[m] = -0.001;
        s.igPos[m] = 0.05;
        s.ugNeg[m] = -15;
        s.tjPos[m] = 128.3;
        s.tdNeg[m] = 126.1;
    }
    s.uPos = 1200;
    s.uNeg = 1000.5;
    s.iSumPos = 5.535;
    s.controlMode = 1;
    s.settling = true;
    s.trend = true;
    s.version = "SIM 1,0#x"; // separators cannot travel inside a field
    const QByteArray frame = EncodeStatusAnswer(s);
    ASSERT_TRUE(frame.startsWith('Z'));
    ASSERT_TRUE(frame.endsWith('#'));
    EXPECT_EQ(frame.count(','), kStatusFieldCount - 1);
    StatusAnswer back = DecodeStatusAnswer(QByteArrayView(frame).sliced(1, frame.size() - 2));
    // Both ',' and '#' in the version travel as spaces, so the version is restored before the
    // whole struct is compared.
    EXPECT_EQ(back.version, "SIM 1 0 x");
    back.version = s.version;
    EXPECT_EQ(back, s);
}
