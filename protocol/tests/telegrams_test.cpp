/*
 * Checks the outgoing telegrams: the half-to-even rounding of Scaled, the fixed and simple request
 * telegrams, and the 107-field start telegram built from an order header. freshOrder gives a base
 * order, and each edge case changes one member of it. fieldsOf then strips the 'S' and ';' and
 * splits the fields. The last test reads the same telegram back through DecodeStartTelegram.
 */
#include "protocol/fields.h"
#include "protocol/starttelegram.h"
#include "protocol/telegrams.h"

#include <gtest/gtest.h>

using namespace protocol;

// Value times factor rounds ties to the even integer, for either sign: 0.0125 × 1000 = 12.5 gives
// 12, 0.35 × 10 = 3.5 gives 4, and -0.4 gives 0.
TEST(Scaled, RoundsHalvesToEven) {
    struct Case {
        double value, factor;
        qint64 expected;
    };
    const Case cases[] = {
        {12.5, 1, 12},      {13.5, 1, 14},     {-12.5, 1, -12}, {-13.5, 1, -14}, {0.5, 1, 0},
        {1.5, 1, 2},        {2.49, 1, 2},      {2.51, 1, 3},    {0.25, 10, 2},   {0.35, 10, 4},
        {0.0125, 1000, 12}, {1.5, 1000, 1500}, {120, 10, 1200}, {-0.04, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scaled(c.value, c.factor), c.expected) << c.value << " x " << c.factor;
}

// Scaled fields use the same rounding: HvModeOn(0.25) is 2.5 tenths, sent as 2. SendConfig scales
// its members by 10, 1, 1, 1, 1000, 1000, 1, 10 and 1, so 12.5 becomes 12 and 45.5 becomes 455.
TEST(Telegrams, FixedAndSimpleForms) {
    struct Case {
        QByteArray telegram, expected;
    };
    const Case cases[] = {
        {StatusRequest(), "Z;"},
        {RecordRequest(), "D;"},
        {Continue(), "F;"},
        {Stop(), "A0;"},
        {StopBySwitchOffCriteria(), "A1;"},
        {LogOff(), "M;"},
        {HvModeOff(), "Q1,0;"},
        {HvModeOn(120), "Q1,1,1200;"},
        {HvModeOn(0.25), "Q1,1,2;"},
        {SetClock(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 4))), "T240307090504;"},
        {SendConfig({}), "I300,110,50,3000,1500,1500,50,0,0;"},
        {SendConfig({25, 100, 40, 4000, 1.25, 0.5, 12.5, 45.5, 1500}),
         "I250,100,40,4000,1250,500,12,455,1500;"},
        {ManualTelegram({125, 1200, 0.5, 10, 1000, 0.5, 10, 15, 1, 1}),
         "C1250,1200,500,10000,1000,500,10000,1500,100,100;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.telegram, c.expected);
}

namespace {

// Members left unset read as off, so fields 2, 4 and 5 stay 0. Positive modules 1, 2 and 9 are
// switched on.
htrb::TAuftragskopf freshOrder() {
    htrb::TAuftragskopf o;
    o.AUFTRAGKEY = 4711;
    o.REGELMODUS = 0;
    o.T_CASE = 125;
    o.T_JUNCTION = 150;
    o.T_DIODE = 140;
    o.U_S_POS = 1200;
    o.U_S_NEG = 960.5;
    o.I_MAX_POS = 0.5;
    o.I_SUM_MAX_POS = 10;
    o.I_MAX_NEG = 0.25;
    o.I_SUM_MAX_NEG = 8;
    o.U_GATE = 15;
    o.I_GATE_MAX_POS = 1;
    o.I_GATE_MAX_NEG = 1.5;
    o.DAUER_GESAMT_STD = 1000;
    o.DAUER_1_STD = 24;
    o.SPEICHERFREQ_1_MIN = 10;
    o.SPEICHERFREQ_GESAMT_MIN = 60;
    o.RESTLAUFZEIT = 1000;
    o.P = {true, true, false, false, false, false, false, false, true};
    return o;
}

// EXPECT_TRUE rather than ASSERT lets a bad frame be reported while its fields are still split and
// counted.
FieldList fieldsOf(const QByteArray& telegram) {
    EXPECT_TRUE(telegram.startsWith('S'));
    EXPECT_TRUE(telegram.endsWith(';'));
    return FieldList(QByteArrayView(telegram).sliced(1, telegram.size() - 2));
}

} // namespace

// Hours and minutes go out as seconds: field 15 is (1000 − 24) h × 3600 = 3513600, and field 16 is
// 10 min × 60 = 600. U_S_NEG 960.5 rounds to the even 960. Field 107 carries nine positive and
// then nine negative module flags.
TEST(StartTelegram, HasOneHundredAndSevenFieldsWithTheirFactors) {
    const QByteArray telegram = StartTelegram(freshOrder(), 30);
    const FieldList f = fieldsOf(telegram);
    ASSERT_EQ(f.count(), kStartFieldCount);
    struct Case {
        int field;
        int expected;
    };
    const Case cases[] = {
        {1, 4711},     {2, 0},    {3, 1250},     {4, 0},     {5, 0},     {6, 1200}, {7, 500},
        {8, 10000},    {9, 960},  {10, 250},     {11, 8000}, {12, 1500}, {13, 100}, {14, 150},
        {15, 3513600}, {16, 600}, {17, 3600000}, {18, 3600}, {19, 0},    {20, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.integer(c.field), c.expected) << "field " << c.field;
    EXPECT_EQ(f.text(107), "110000001000000000");
}

TEST(StartTelegram, OrderOptionsAndEdgeCases) {
    struct Case {
        const char* name;
        void (*change)(htrb::TAuftragskopf&);
        int field;
        QByteArray expected;
    };
    // Each case changes one member and checks one field. RTH values scale by 100000 (0.12345 →
    // 12345), coefficients by 10 with ties to even (1.25 → 12), and hours by 3600 (0.25 → 900). A
    // first phase longer than the order sends 0.
    const Case cases[] = {
        {"restart sends stored records", [](auto& o) { o.ANZAHLDATENSAETZE = 12; }, 19, "12"},
        {"restart sends remaining time", [](auto& o) { o.RESTLAUFZEIT = 10.5; }, 17, "37800"},
        {"first phase longer than the order", [](auto& o) { o.DAUER_1_STD = 1200; }, 15, "0"},
        {"pre-run temperature when waiting",
         [](auto& o) {
             // VORLAUF_TEMP reaches field 2, scaled by 10, only with WARTEN_BIS_TEMP set.
             o.WARTEN_BIS_TEMP = true;
             o.VORLAUF_TEMP = 80.5;
         },
         2, "805"},
        {"pre-run temperature ignored without waiting", [](auto& o) { o.VORLAUF_TEMP = 80; }, 2, "0"},
        {"switch-off temperature",
         [](auto& o) {
             o.ABSCHALTEN_JEDEC = true;
             o.JEDEC_TEMP = 60;
         },
         4, "600"},
        {"rest temperature when cooling", [](auto& o) { o.KUEHLEN_BEI_ENDE = true; }, 5, "300"},
        {"junction control", [](auto& o) { o.REGELMODUS = 1; }, 3, "1500"},
        {"diode control", [](auto& o) { o.REGELMODUS = 2; }, 3, "1400"},
        {"unknown control mode sends no setpoint", [](auto& o) { o.REGELMODUS = 5; }, 3, "0"},
        {"half volt to even", [](auto& o) { o.U_S_POS = 1200.5; }, 6, "1200"},
        {"odd half volt to even", [](auto& o) { o.U_S_POS = 1201.5; }, 6, "1202"},
        {"thermal resistance", [](auto& o) { o.RTH_POS[0] = 0.12345; }, 21, "12345"},
        {"thermal resistance negative side", [](auto& o) { o.RTH_NEG[8] = 0.5; }, 38, "50000"},
        {"coefficient A", [](auto& o) { o.A_POS[0] = 1.25; }, 39, "12"},
        {"coefficient C negative side", [](auto& o) { o.C_NEG[8] = 3.35; }, 92, "34"},
        {"trend flag", [](auto& o) { o.TREND_BEACHTEN = true; }, 93, "1"},
        {"settling flag", [](auto& o) { o.EINREGELBETRIEB = true; }, 94, "1"},
        {"delta T whole kelvin, halves to even",
         [](auto& o) {
             // DELTAT is rounded to whole kelvin, ties to even, before the factor 10: 2.5 → 2 →
             // 20, and 3.6 → 4 → 40.
             o.ABBRUCH_DELTAT = true;
             o.DELTAT = 2.5;
         },
         95, "20"},
        {"delta T rounded up",
         [](auto& o) {
             o.ABBRUCH_DELTAT = true;
             o.DELTAT = 3.6;
         },
         95, "40"},
        {"delta T only when aborting", [](auto& o) { o.DELTAT = 3.6; }, 95, "0"},
        {"trend factor", [](auto& o) { o.TREND_FAKTOR = 1.234; }, 96, "123"},
        {"trend interval rounded", [](auto& o) { o.TREND_INTERVALL = 10.5; }, 97, "10"},
        {"trend hysteresis", [](auto& o) { o.TREND_HYSTERESE = 0.05; }, 99, "5"},
        {"settling duration", [](auto& o) { o.EINREGELDAUER = 1.5; }, 100, "5400"},
        {"PID D", [](auto& o) { o.PID_D = 0.75; }, 103, "75"},
        {"fan flag", [](auto& o) { o.REGLN_MIT_LUEFTER = true; }, 104, "1"},
        {"readjust delay", [](auto& o) { o.NACHREGELN_VERZOEGERUNG = 0.25; }, 105, "900"},
        {"control difference", [](auto& o) { o.T_REGELDIFF_MAX = 2.5; }, 106, "25"},
        {"negative-side flags",
         [](auto& o) {
             // With P cleared, only the last nine characters of field 107 carry flags, here for
             // modules 1 and 9.
             o.P = {};
             o.M = {true, false, false, false, false, false, false, false, true};
         },
         107, "000000000100000001"},
    };
    for (const auto& c : cases) {
        htrb::TAuftragskopf o = freshOrder();
        c.change(o);
        // When the order cools at its end, the second argument goes to field 5 scaled by 10 (30 →
        // 300).
        const QByteArray telegram = StartTelegram(o, 30);
        const FieldList f = fieldsOf(telegram);
        EXPECT_EQ(f.count(), kStartFieldCount) << c.name;
        EXPECT_EQ(f.at(c.field).toByteArray(), c.expected) << c.name;
    }
}

// Setpoint reads field 3, RemainingSeconds field 17 and CycleSeconds field 18. positive and
// negative count modules from 1, matching the true entries 1, 2 and 9 of P.
TEST(StartTelegram, DecodesAsTheControllerReadsIt) {
    const QByteArray t = StartTelegram(freshOrder(), 30);
    const StartFields s = DecodeStartTelegram(QByteArrayView(t).sliced(1, t.size() - 2));
    EXPECT_EQ(s[StartField::Key], 4711);
    EXPECT_EQ(s[StartField::Setpoint], 1250);
    EXPECT_EQ(s[StartField::RemainingSeconds], 3600000);
    EXPECT_EQ(s[StartField::CycleSeconds], 3600);
    EXPECT_TRUE(s.positive(1));
    EXPECT_TRUE(s.positive(9));
    EXPECT_FALSE(s.positive(3));
    EXPECT_FALSE(s.negative(1));
}
