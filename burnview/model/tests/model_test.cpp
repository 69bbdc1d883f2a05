/*
 * Tests the chart and grid model: each curve's column, chart, axis, colour, item and position;
 * curve visibility; the toggle click on positions; how the charts split a panel height; the number
 * patterns; the grid texts of a record table; and that chart settings written to the INI file read
 * back unchanged. Helpers find a curve by title and build item and position flags from lists of
 * checked indexes.
 */
#include "view/chartsettings.h"
#include "view/curves.h"
#include "view/display.h"

#include <gtest/gtest.h>
#include <htrbtest/site.h>
#include <qzlib/str.h>
#include <set>
#include <viewtest/support.h>

using namespace htrb::view;

namespace {

const CurveDef& curve(const QString& title) {
    for (const CurveDef& c : Curves())
        if (c.title == title) return c;
    // A title that is not found throws, which fails the test with the missing title in the
    // message.
    throw std::runtime_error("no curve " + title.toStdString());
}

ItemFlags itemsOnly(std::initializer_list<int> checked) {
    // Value-initialised, so every item not listed stays unchecked.
    ItemFlags items{};
    for (int i : checked)
        items[i] = true;
    return items;
}

PositionFlags positionsOnly(std::initializer_list<int> checked) {
    PositionFlags p{};
    // Positions in the list count from 1, so positionsOnly({3}) sets index 2.
    for (int i : checked)
        p[i - 1] = true;
    return p;
}

} // namespace

TEST(Curves, EveryCurveTakesItsArrayAxisAndColour) {
    const struct {
        const char* title;
        const char* column;
        int chart, axis;
        ColorRole colour;
        int item, position;
    } cases[] = {
        {"U D", "U_DRM", 0, 2, ColorRole::DR, 0, 0},
        {"IRsum", "I_RRM_SUM", 0, 1, ColorRole::RR, 3, 0},
        {"I Mon -", "I_MON_NEG", 0, 1, ColorRole::RR, 7, 0},
        {"Tc3", "TC_03", 1, 3, ColorRole::Tc, 8, 3},
        {"TSoll9", "TCSOLL_09", 1, 3, ColorRole::TSoll, 9, 9},
        {"TjNeg1", "TJ_NEG_01", 1, 3, ColorRole::Tjn, 10, 1},
        {"TdPos5", "TD_POS_05", 1, 3, ColorRole::Tdp, 11, 5},
        {"IRRM_2", "I_RRM_02", 2, 5, ColorRole::RR, 13, 2},
        {"IGD_4", "IG_POS_04", 3, 7, ColorRole::DR, 14, 4},
        {"UGR_7", "UG_NEG_07", 3, 8, ColorRole::RR, 17, 7},
    };
    for (const auto& c : cases) {
        const CurveDef& d = curve(c.title);
        EXPECT_EQ(d.column, c.column) << c.title;
        EXPECT_EQ(d.chart, c.chart) << c.title;
        EXPECT_EQ(d.axis, c.axis) << c.title;
        EXPECT_EQ(d.color, c.colour) << c.title;
        EXPECT_EQ(d.item, c.item) << c.title;
        EXPECT_EQ(d.position, c.position) << c.title;
    }
    // The expected count is 8 + 12 × 9 = 116. Every curve must also name a column that
    // RecordColumns knows, and must sit in the chart of its item.
    EXPECT_EQ(Curves().size(), 8u + 12u * 9u);
    for (const CurveDef& d : Curves()) {
        EXPECT_GE(RecordColumnIndex(d.column), 0) << d.column.toStdString();
        EXPECT_EQ(ChartOfItem(d.item), d.chart) << d.title.toStdString();
    }
}

// In these cases, a curve without a position follows its item alone. A curve with a position needs
// both its item and its position checked.
TEST(Curves, VisibilityFollowsItemsAndPositions) {
    const struct {
        const char* curve;
        ItemFlags items;
        PositionFlags positions;
        bool visible;
    } cases[] = {
        {"U D", itemsOnly({0}), positionsOnly({}), true}, // summary curves ignore the positions
        {"U R", itemsOnly({0}), positionsOnly({1, 2}), false},
        {"Tc3", itemsOnly({8}), positionsOnly({3}), true},
        {"Tc3", itemsOnly({8}), positionsOnly({1, 2, 4}), false},
        {"Tc3", itemsOnly({9}), positionsOnly({3}), false},
        {"TdNeg2", itemsOnly({11}), positionsOnly({2}), true},
        {"UGD_9", itemsOnly({16}), positionsOnly({9}), true},
        {"UGD_9", itemsOnly({14}), positionsOnly({9}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurveVisible(curve(c.curve), c.items, c.positions), c.visible) << c.curve;
}

TEST(Curves, ToggleShowsTheClickedPositionAloneOrAllOthers) {
    PositionFlags all;
    all.fill(true);
    // Toggle on, all selected, position 3 clicked off: the others stay checked.
    PositionFlags clicked = all;
    clicked[2] = false;
    const PositionFlags afterOff = PositionsAfterClick(all, clicked, true);
    EXPECT_EQ(afterOff, clicked);
    // Position 3 clicked on again: only position 3 remains.
    PositionFlags again = afterOff;
    again[2] = true;
    EXPECT_EQ(PositionsAfterClick(afterOff, again, true), positionsOnly({3}));
    // Without toggle a click changes only the clicked position.
    EXPECT_EQ(PositionsAfterClick(afterOff, again, false), all);
}

TEST(Curves, ChartsShareThePanelHeight) {
    const struct {
        ItemFlags items;
        std::array<int, 4> tops, heights; // -1: hidden
        int labelled;
    } cases[] = {
        {ChartSettings::AllItems(), {0, 190, 380, 570}, {190, 190, 190, 230}, 3},
        {itemsOnly({8, 9}), {-1, 0, -1, -1}, {-1, 799, -1, -1}, 1}, // temperature alone fills the panel
        {itemsOnly({0, 13}),
         {0, -1, 390, -1},
         {390, -1, 410, -1},
         2}, // two groups: 800/2 − 10 each, rest below
        {itemsOnly({}), {-1, -1, -1, -1}, {-1, -1, -1, -1}, -1},
    };
    // With all items checked, the charts sit at 190-pixel steps, and the last one takes the rest:
    // 800 − 570 = 230. With items 0 and 13, the two groups get 390 each, and the lower group takes
    // 800 − 390 = 410. With no items, every chart is hidden and none is labelled (-1). In each
    // case the time labels go to the lowest visible chart.
    for (const auto& c : cases) {
        const auto places = LayoutCharts(GroupsOf(c.items), 800);
        for (int i = 0; i < kCharts; ++i) {
            EXPECT_EQ(places[i].visible, c.heights[i] >= 0) << i;
            if (!places[i].visible) continue;
            EXPECT_EQ(places[i].top, c.tops[i]) << i;
            EXPECT_EQ(places[i].height, c.heights[i]) << i;
            EXPECT_EQ(places[i].timeLabels, i == c.labelled) << i;
        }
    }
}

TEST(Display, NumberPatterns) {
    const struct {
        const char* pattern;
        double value;
        const char* text;
    } cases[] = {
        {",0.0 °C", 1234.56, "1234,6 °C"},
        {",0.000 mA", 0.0125, "0,013 mA"},
        {"0.000 mA", 98765.4321, "98765,432 mA"},
        {",0.00 V", -1.005e6, "-1005000,00 V"},
        {"#,##0.00", 12, "12,00"},
        {"#,##0.###", 1.5, "1,5"},
        {"#,##0.###", 2, "2"},
        {",0 h", 1500.4, "1500 h"},
        {",0.0 V", -0.01, "0,0 V"},
        {"0.0000", 1.23456, "1,2346"},
    };
    // The cases show a decimal comma, 0.0125 giving 0,013, no thousands grouping even with a comma
    // in the pattern, optional # digits dropped when zero, and -0.01 rounding to "0,0 V" with no
    // sign.
    for (const auto& c : cases)
        EXPECT_EQ(FormatPattern(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.text))
            << c.pattern;
}

TEST(Display, GridHasEveryColumnOnceWithItsText) {
    std::set<int> seen;
    for (const GridColumn& g : GridColumns()) {
        EXPECT_GE(g.column, 0) << g.name.toStdString();
        seen.insert(g.column);
    }
    // Each grid column maps to a distinct record column, and together they cover all of them.
    EXPECT_EQ(seen.size(), RecordColumns().size());

    RecordTable table;
    htrb::TMessdaten r;
    r.ZEITPUNKT = 45352.25 + 1.0 / 86400; // 01.03.2024 06:00:01
    r.RegelModus = 1;
    r.Einregeln = true;
    r.TC[0] = 150.04;
    r.ITrend_neg[8] = 0.5;
    r.ZEIT_STD = 12.5;
    // The second row differs only in the control mode and the settling flag. Mode 7 has no
    // wording, so its number is shown, and a false flag shows as empty.
    table.append(r);
    r.RegelModus = 7;
    r.Einregeln = false;
    table.append(r);
    const struct {
        const char* column;
        int row;
        const char* text;
    } cases[] = {
        {"ZEITPUNKT", 0, "01.03.2024 06.00.01"},
        {"REGELMODUS", 0, "Chip-Temperatur"},
        {"REGELMODUS", 1, "7"},
        {"EINREGELBETRIEB", 0, "Aktiv"},
        {"EINREGELBETRIEB", 1, ""},
        {"TC_01", 0, "150,0 °C"},
        {"ITREND_NEG_09", 0, "0,500 mA"},
        {"ZEIT_STD", 0, "12,5000"},
        {"SATZNR", 0, "0"},
    };
    // ZEITPUNKT shows dots in the time part. TC_01 rounds 150.04 to one decimal. SATZNR shows "0"
    // because the record leaves it at its default.
    for (const auto& c : cases) {
        const auto it = std::find_if(GridColumns().begin(), GridColumns().end(),
                                     [&](const GridColumn& g) { return g.name == c.column; });
        ASSERT_NE(it, GridColumns().end()) << c.column;
        EXPECT_EQ(CellText(table, *it, c.row), QString::fromUtf8(c.text)) << c.column;
    }
}

TEST(ChartSettingsConfig, EveryWrittenKeySurvivesARestart) {
    htrbtest::TestSite site;
    ASSERT_TRUE(site.start().ok);
    ChartSettings changed;
    changed.chart = QColor(10, 20, 30);
    changed.dr = QColor(1, 2, 3);
    changed.rr = QColor(4, 5, 6);
    changed.tc = QColor(7, 8, 9);
    changed.tsoll = QColor(11, 12, 13);
    changed.tjp = QColor(14, 15, 16);
    changed.tjn = QColor(17, 18, 19);
    changed.tdp = QColor(21, 22, 23);
    changed.tdn = QColor(24, 25, 26);
    changed.absoluteDate = true;
    changed.margins = {1, 2, 3, 4};
    // Every third item is checked, so both flag values are written and read back.
    for (int i = 0; i < kCurveItems; ++i)
        changed.items[i] = i % 3 == 0;
    // Each axis gets values that depend on its index, so a key read into the wrong axis shows up
    // as a mismatch.
    for (int i = 0; i < kAxes; ++i) {
        AxisSettings& a = changed.axes[i];
        a = {-1.5 * i,
             100.25 + i,
             0.5 * i,
             i % 2 == 0,
             QString("0.%1").arg(QString(i, '0')),
             QString("T%1").arg(i),
             QColor(i, 2 * i, 3 * i),
             double(i),
             90.0 + i};
    }
    SaveChartSettings(changed);

    qz::IniReset(site.path("Config/KALMERON.INI")); // a new program run reads the file again
    ChartSettings loaded;
    LoadChartSettings(loaded);
    // The equality covers every field set above: the colours, the date mode, the margins, the
    // items and all axes.
    EXPECT_EQ(loaded, changed);
}

TEST(ChartSettingsConfig, AxisKeysHoldTwoDecimalsAndTitlesLoseTheirBrackets) {
    htrbtest::TestSite site;
    // The key axis_02 holds axes[1], because keys count axes from 1. The bracketed title loses its
    // brackets on loading, and BracketTitle adds them back.
    site.writeIni("[CHARTSETTINGS]\r\naxis_02title=[V]\r\n");
    ASSERT_TRUE(site.start().ok);
    ChartSettings s;
    LoadChartSettings(s);
    EXPECT_EQ(s.axes[1].title, "V");
    EXPECT_EQ(BracketTitle(s.axes[1].title), "[V]");

    s.axes[2].automatic = false;
    s.axes[2].low = 20;
    s.axes[2].high = 180;
    s.axes[2].start = 5;
    s.axes[2].end = 95;
    SaveChartSettings(s);
    const auto read = [](const char* key) { return qz::IniReadString("Chartsettings", key, "?"); };
    // The settings of axes[2] are saved under axis_03 keys. Each number is written with two
    // decimals and a comma, and the title is written back without brackets.
    EXPECT_EQ(read("axis_03low"), "20,00");
    EXPECT_EQ(read("axis_03high"), "180,00");
    EXPECT_EQ(read("Axis_03IStart"), "5,00");
    EXPECT_EQ(read("Axis_03IEnde"), "95,00");
    EXPECT_EQ(read("axis_02title"), "V");
    // The checked curve items are saved too, under the Kurven section, as the library's word for
    // true.
    EXPECT_EQ(qz::IniReadString("Kurven", "Aktiv_iD sum", "?"), qz::BoolWord(true));
}
