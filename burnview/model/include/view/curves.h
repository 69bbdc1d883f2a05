#pragma once
// The curves of the four charts, which array feeds each, and the rules that decide which curves
// and charts are shown and how the charts share the panel.
#include <QString>
#include <array>
#include <vector>

namespace htrb::view {

constexpr int kCharts = 4;      // high voltage, temperature, leakage current, gate
constexpr int kCurveItems = 18; // items of the curve check list
constexpr int kAxes = 8;        // vertical axes 01 … 08, two per chart
constexpr int kPositionCount = 9;

using ItemFlags = std::array<bool, kCurveItems>;
using PositionFlags = std::array<bool, kPositionCount>;
using GroupFlags = std::array<bool, kCharts>;

// Texts of the curve check list, index 0 … 17.
const std::array<QString, kCurveItems>& CurveItemTexts();
// The chart (group) of a curve item.
int ChartOfItem(int item);

enum class ColorRole { DR, RR, Tc, TSoll, Tjp, Tjn, Tdp, Tdn };

struct CurveDef {
    QString title;  // e.g. "U D", "Tc3"
    int chart;      // 0 … 3
    int axis;       // 1 … 8
    QString column; // MESSDATEN column of the Y values
    ColorRole color;
    int item;     // curve item that switches it
    int position; // 1 … 9, or 0 for a summary curve
};

// Every curve: 8 summary curves, then 12 kinds of per-position curves.
const std::vector<CurveDef>& Curves();

// Which charts have at least one checked item.
GroupFlags GroupsOf(const ItemFlags& items);
bool CurveVisible(const CurveDef& curve, const ItemFlags& items, const PositionFlags& positions);

// A click on a position of the position list: `now` is the list after the click, `remembered`
// the state before. In toggle mode every other position gets the opposite of the clicked one.
PositionFlags PositionsAfterClick(const PositionFlags& remembered, const PositionFlags& now, bool toggle);

struct ChartPlace {
    bool visible = false;
    int top = 0, height = 0;
    bool timeLabels = false; // the lowest shown chart carries the time axis labels
};
// Stacks the charts of the checked groups in the panel: each gets (height / n − 10), the lowest
// takes the rest.
std::array<ChartPlace, kCharts> LayoutCharts(const GroupFlags& groups, int panelHeight);

} // namespace htrb::view
