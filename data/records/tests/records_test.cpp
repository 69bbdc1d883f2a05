/*
 * Tests the record tables and their helpers: the order, members and columns of the measurement
 * fields, the order fields, status and control-mode codes and texts, the day-number form of date
 * and time, and the column captions. Several tests write each field's own index into a record and
 * read it back. Two fields sharing a member, or a field reaching the wrong member, then shows up
 * as a wrong value.
 */
#include "records/auftragskopf.h"
#include "records/captions.h"
#include "records/datetime.h"
#include "records/messdaten.h"
#include "records/texts.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace htrb;

TEST(MessFields, ParameterOrderOfTheInsertProcedure) {
    const auto fields = MessFields();
    ASSERT_EQ(fields.size(), size_t(kMessFieldCount));
    struct Case {
        int index;
        const char* param;
        const char* column;
    };
    // Each position block holds nine fields, so block starts step by 9 from index 9. The scalars
    // between I_DRM_09 at 80 and IG_pos_01 at 89 take 81 to 88.
    const Case cases[] = {
        {0, "AUFTRAGKEY", "AUFTRAGKEY"},
        {1, "SATZNR", "SATZNR"},
        {2, "ZEITPUNKT", "ZEITPUNKT"},
        {3, "ZEIT_STD", "ZEIT_STD"},
        {4, "STATUS", "STATUS"},
        {5, "EREIGNIS", "EREIGNIS"},
        {6, "RegelModus", "REGELMODUS"},
        {7, "Trend", "TRENDBEACHTEN"},
        {8, "Einregeln", "EINREGELBETRIEB"},
        {9, "TC_01", "TC_01"},
        {18, "TCSoll_01", "TCSOLL_01"},
        {27, "Td_neg_01", "TD_NEG_01"},
        {36, "Td_pos_01", "TD_POS_01"},
        {45, "TJ_neg_01", "TJ_NEG_01"},
        {54, "TJ_pos_01", "TJ_POS_01"},
        {63, "I_RRM_01", "I_RRM_01"},
        {72, "I_DRM_01", "I_DRM_01"},
        {80, "I_DRM_09", "I_DRM_09"},
        {81, "I_DRM_SUM", "I_DRM_SUM"},
        {84, "U_RRM", "U_RRM"},
        {88, "U_Mon_Neg", "U_MON_NEG"},
        {89, "IG_pos_01", "IG_POS_01"},
        {98, "IG_neg_01", "IG_NEG_01"},
        {107, "uG_pos_01", "UG_POS_01"},
        {116, "uG_neg_01", "UG_NEG_01"},
        {125, "ITrend_pos_01", "ITREND_POS_01"},
        {134, "ITrend_neg_01", "ITREND_NEG_01"},
        {142, "ITrend_neg_09", "ITREND_NEG_09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fields[c.index].param, QString(c.param)) << c.index;
        EXPECT_EQ(fields[c.index].column, QString(c.column)) << c.index;
    }
}

TEST(MessFields, EveryFieldHasItsOwnMemberAndColumn) {
    TMessdaten r;
    const auto fields = MessFields();
    QSet<QString> columns;
    for (size_t i = 0; i < fields.size(); ++i) {
        columns.insert(fields[i].column);
        // Text fields get the index as text, integer fields the index, and other numeric fields
        // the index plus 0.5. Flags are skipped because only 1 would read back as set.
        if (fields[i].kind == MessKind::Text)
            SetMessText(r, fields[i], QString::number(i));
        else if (fields[i].kind != MessKind::Flag)
            SetMessNumber(r, fields[i], double(i) + 0.5 * (fields[i].kind != MessKind::Integer));
    }
    // Equal counts mean no two fields share a column name.
    EXPECT_EQ(columns.size(), kMessFieldCount);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].kind == MessKind::Text) {
            EXPECT_EQ(MessText(r, fields[i]), QString::number(i));
        } else if (fields[i].kind == MessKind::Integer) {
            EXPECT_EQ(MessNumber(r, fields[i]), double(i));
        } else if (fields[i].kind != MessKind::Flag) {
            EXPECT_EQ(MessNumber(r, fields[i]), double(i) + 0.5) << fields[i].param.toStdString();
        }
    }
    // Spot checks that the table reaches the named members.
    EXPECT_EQ(r.TC[0], 9.5);
    // ITrend_neg_09 is index 142, the last field, so it reads 142.5; TC[0] above is index 9.
    EXPECT_EQ(r.ITrend_neg[8], 142.5);
    // U_Mon_Neg is the last scalar, at index 88.
    EXPECT_EQ(r.U_Mon_Neg, 88.5);
    // SATZNR is an integer field at index 1, set without the 0.5.
    EXPECT_EQ(r.SATZNR, 1);
}

TEST(MessFields, FlagsAreOneOrZero) {
    TMessdaten r;
    // Lookup by column name in lower case; the parameter name "Trend" must give the same pointer.
    const MessField* trend = FindMessField("trendbeachten");
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(trend, FindMessField("Trend"));
    const struct {
        double in;
        bool flag;
        double out;
    } cases[] = {{1, true, 1}, {0, false, 0}, {2, false, 0}, {-1, false, 0}};
    for (const auto& c : cases) {
        SetMessNumber(r, *trend, c.in);
        EXPECT_EQ(r.Trend, c.flag) << c.in;
        EXPECT_EQ(MessNumber(r, *trend), c.out) << c.in;
    }
}

// Each order field gets its index as text or number and must read it back, and the columns must be
// distinct.
TEST(OrderFields, ColumnsMapToDistinctFields) {
    TAuftragskopf h;
    const auto fields = OrderFields();
    // 156 columns of AUFTRAEGE minus the three without a field.
    EXPECT_EQ(fields.size(), size_t(153));
    QSet<QString> columns;
    for (size_t i = 0; i < fields.size(); ++i) {
        columns.insert(fields[i].column);
        if (fields[i].kind == OrderKind::Text)
            SetOrderText(h, fields[i], QString::number(i));
        else if (fields[i].kind != OrderKind::Flag)
            SetOrderNumber(h, fields[i], double(i));
    }
    EXPECT_EQ(columns.size(), int(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].kind == OrderKind::Text) {
            EXPECT_EQ(OrderText(h, fields[i]), QString::number(i));
        } else if (fields[i].kind != OrderKind::Flag) {
            EXPECT_EQ(OrderNumber(h, fields[i]), double(i)) << fields[i].column.toStdString();
        }
    }
    // RESTLAUFZEIT holds the highest index, so it must be the last field in the table and numeric.
    EXPECT_EQ(h.RESTLAUFZEIT, double(fields.size() - 1));
    // N[0] holds the index of the N01 field, which shows N01 maps to the first element.
    EXPECT_EQ(h.N[0], QString::number(FindOrderField("N01") - fields.data()));
    EXPECT_EQ(h.RTH_NEG[0], double(FindOrderField("RTH_01_NEG") - fields.data()));
    // These columns have captions but no field.
    for (const char* none : {"TEMP_IN_STUFEN", "RAMPE_VOLT_PRO_SEC", "SPANNUNGS_RAMPE"})
        EXPECT_EQ(FindOrderField(none), nullptr) << none;
}

TEST(OrderFields, DeviceNamesAreCutAndFlagsNeedOne) {
    TAuftragskopf h;
    // A 25-character device name keeps its first 20 characters.
    SetOrderText(h, *FindOrderField("N09"), QString(25, 'x'));
    EXPECT_EQ(h.N[8], QString(20, 'x'));
    const OrderField& p1 = *FindOrderField("P01");
    // As with measurement flags, 3 does not set the flag; only 1 does.
    for (auto [value, on] : {std::pair{1.0, true}, {0.0, false}, {3.0, false}}) {
        SetOrderNumber(h, p1, value);
        EXPECT_EQ(h.P[0], on) << value;
    }
}

TEST(OrderCodes, StatusTextsIgnoreCaseAndUnknownReadsAsAngelegt) {
    using enum OrderStatus;
    const struct {
        const char* text;
        OrderStatus status;
    } cases[] = {{"Versuch beendet", Finished},
                 {"VERSUCH BEENDET", Finished},
                 {"versuch aktiv", Running},
                 {"Freigegeben", Released},
                 {"", Created},
                 {"kein Status", Created}};
    // Text lookup ignores case, and empty or unknown texts read as Created.
    for (const auto& c : cases)
        EXPECT_EQ(OrderStatusOfText(QString::fromUtf8(c.text)), c.status) << c.text;
    // Every status text must lead back to its own code.
    for (int code = 0; code < kStatusCount; ++code)
        EXPECT_EQ(OrderStatusOfText(StatusText(OrderStatusOf(code))), OrderStatusOf(code)) << code;
    // Codes outside 0 to kStatusCount - 1 read as Created.
    for (int code : {-1, kStatusCount, 200})
        EXPECT_EQ(OrderStatusOf(code), Created) << code;
}

TEST(OrderCodes, OnlyTheThreeWholeCodesHaveAControlMode) {
    using enum ControlMode;
    const struct {
        double code;
        std::optional<ControlMode> mode;
    } cases[] = {{0, Case},         {1, Junction},       {2, Diode},  {-1, std::nullopt},
                 {3, std::nullopt}, {1.5, std::nullopt}, {-0.0, Case}};
    // -0.0 compares equal to 0 and so gives Case; 1.5 is no whole code.
    for (const auto& c : cases)
        EXPECT_EQ(ControlModeOf(c.code), c.mode) << c.code;
}

TEST(DateTimeNumber, DaysSince1899WithTimeAsFraction) {
    const struct {
        QDateTime t;
        double number;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(2099, 12, 31), QTime(0, 0)), 73050.0},
        {QDateTime(QDate(2024, 3, 1), QTime(6, 0)), 45352.25},
    };
    // Day 0 is 1899-12-30. 1900-01-01 is day 2 and noon adds 0.5, giving 2.5.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeToNumber(c.t), c.number) << c.t.toString().toStdString();
        // Each number must also convert back to the same date and time.
        EXPECT_EQ(NumberToDateTime(c.number), c.t) << c.number;
    }
    // 45352 - 1e-10 days is about 0.0086 ms short of midnight on 2024-03-01. llround of the
    // milliseconds lands on the exact midnight value, so the time reads 00:00.
    EXPECT_EQ(YearOfNumber(73050.0), 2099);
    // A value a hair below midnight rounds to the whole millisecond, not to the previous second.
    EXPECT_EQ(NumberToDateTime(45352.0 - 1e-10).time(), QTime(0, 0));
}

TEST(ControlModeTexts, ListedAndChosenWordingsFromOneTable) {
    using enum htrb::ControlMode;
    const struct {
        htrb::ControlMode mode;
        const char *listed, *chosen;
    } cases[] = {{Case, "Gehäuse-Temperatur", "Gehäuse-Temperatur"},
                 {Junction, "Chip-Temperatur", "Chip-Temperatur"},
                 {Diode, "Temperatur-Diode", "Temperaturdiode"}};
    for (const auto& c : cases) {
        // With no wording given, the listed text is returned.
        EXPECT_EQ(htrb::ControlModeText(c.mode), QString::fromUtf8(c.listed));
        EXPECT_EQ(htrb::ControlModeText(c.mode, htrb::ControlModeWording::Chosen),
                  QString::fromUtf8(c.chosen));
        EXPECT_EQ(htrb::ControlModeTexts()[htrb::ControlModeCode(c.mode)], QString::fromUtf8(c.listed));
    }
}

// An uncovered name comes back unchanged. The last loop's inequality therefore shows that each
// order column gets a caption from the table or the position pattern.
TEST(OrderColumnCaptions, EveryColumnReadsAsGermanWords) {
    const struct {
        const char* column;
        const char* caption;
    } cases[] = {
        {"T_JUNCTION", "Sollwert Tj [°C]"},
        {"u_s_neg", "Sperrspannung Seite - [V]"},
        {"I_GATE_MAX_POS", "IG max Seite + [mA]"},
        {"N03", "Prüfling Pos. 3"},
        {"M09", "Pos. 9 Seite - belegt"},
        {"RTH_01_POS", "Rth,j,c Pos. 1 Seite + [K/W]"},
        {"C_12_NEG", "Koeffizient C Pos. 12 Seite - [°C]"},
        {"UNBEKANNT_1", "UNBEKANNT_1"}, // none: as it is
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderColumnCaption(c.column), QString::fromUtf8(c.caption)) << c.column;
    // Every column of the order record has its own caption.
    for (const OrderField& f : OrderFields())
        EXPECT_NE(OrderColumnCaption(f.column), f.column) << f.column.toStdString();
}
