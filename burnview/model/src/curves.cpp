/*
 * Builds the fixed curve table once and answers what the chart view asks of it: which chart an
 * item belongs to, which charts are in use, which curves are drawn and where the charts sit. The
 * table links each curve to a check-list item, a chart and an axis; a per-position curve is also
 * tied to one entry of the position list. A curve is visible only when its item is checked and,
 * for a per-position curve, its position too. The functions keep no state besides the two
 * function-local statics.
 */
#include "view/curves.h"

namespace htrb::view {
namespace {

// The order is fixed: 8 summary curves (items 0 … 7, position 0), then for each kind its positions
// 1 … 9, 116 curves in all. Kind k at position p is index 8 + 9k + p − 1, e.g. TSoll at position 3
// is index 19 with column "TCSOLL_03".
std::vector<CurveDef> buildCurves() {
    using C = ColorRole;
    std::vector<CurveDef> curves{
        {"U D", 0, 2, "U_DRM", C::DR, 0, 0},         {"U R", 0, 2, "U_RRM", C::RR, 1, 0},
        {"IDsum", 0, 1, "I_DRM_SUM", C::DR, 2, 0},   {"IRsum", 0, 1, "I_RRM_SUM", C::RR, 3, 0},
        {"U Mon +", 0, 2, "U_MON_POS", C::DR, 4, 0}, {"U Mon -", 0, 2, "U_MON_NEG", C::RR, 5, 0},
        {"I Mon +", 0, 1, "I_MON_POS", C::DR, 6, 0}, {"I Mon -", 0, 1, "I_MON_NEG", C::RR, 7, 0},
    };
    struct PerPosition {
        const char* title; // followed by the position number
        int chart, axis;
        const char* prefix; // column prefix, followed by 01 … 09
        ColorRole color;
        int item;
    };
    // The positive and negative Tj kinds share item 10 and the two Td kinds item 11, so one check
    // box switches both curves.
    static const PerPosition kinds[] = {
        {"Tc", 1, 3, "TC_", C::Tc, 8},          {"TSoll", 1, 3, "TCSOLL_", C::TSoll, 9},
        {"TJPos", 1, 3, "TJ_POS_", C::Tjp, 10}, {"TjNeg", 1, 3, "TJ_NEG_", C::Tjn, 10},
        {"TdPos", 1, 3, "TD_POS_", C::Tdp, 11}, {"TdNeg", 1, 3, "TD_NEG_", C::Tdn, 11},
        {"IDRM_", 2, 5, "I_DRM_", C::DR, 12},   {"IRRM_", 2, 5, "I_RRM_", C::RR, 13},
        {"IGD_", 3, 7, "IG_POS_", C::DR, 14},   {"IGR_", 3, 7, "IG_NEG_", C::RR, 15},
        {"UGD_", 3, 8, "UG_POS_", C::DR, 16},   {"UGR_", 3, 8, "UG_NEG_", C::RR, 17},
    };
    for (const PerPosition& k : kinds)
        for (int p = 1; p <= kPositionCount; ++p)
            curves.push_back({QString::fromLatin1(k.title) + QString::number(p), k.chart, k.axis,
                              QString::fromLatin1(k.prefix) + QStringLiteral("%1").arg(p, 2, 10, QChar(u'0')),
                              k.color, k.item, p});
    return curves;
}

} // namespace

const std::array<QString, kCurveItems>& CurveItemTexts() {
    static const std::array<QString, kCurveItems> texts{
        "uD",    "uR", "iD sum", "iR sum", "U Mon +", "U Mon -", "I Mon +", "I Mon -", "Tc",
        "TSoll", "Tj", "Td",     "ID",     "iR",      "iG+",     "iG-",     "uG+",     "uG-"};
    return texts;
}

// Ranges follow the item order of CurveItemTexts: 0 … 7 chart 0, 8 … 11 chart 1, 12 … 13 chart 2,
// the rest chart 3.
int ChartOfItem(int item) {
    if (item <= 7) return 0;
    if (item <= 11) return 1;
    if (item <= 13) return 2;
    return 3;
}

const std::vector<CurveDef>& Curves() {
    static const std::vector<CurveDef> curves = buildCurves();
    return curves;
}

GroupFlags GroupsOf(const ItemFlags& items) {
    GroupFlags groups{};
    for (int i = 0; i < kCurveItems; ++i)
        groups[ChartOfItem(i)] = groups[ChartOfItem(i)] || items[i];
    return groups;
}

bool CurveVisible(const CurveDef& curve, const ItemFlags& items, const PositionFlags& positions) {
    if (!items[curve.item]) return false;
    return curve.position == 0 || positions[curve.position - 1];
}

// The clicked position is the first one whose state differs from the remembered list; when none
// differs the list comes back as it is. Example: all unchecked and position 3 just checked leaves
// only position 3 checked; unchecking it instead checks every other one.
PositionFlags PositionsAfterClick(const PositionFlags& remembered, const PositionFlags& now, bool toggle) {
    PositionFlags result = now;
    if (!toggle) return result;
    for (int clicked = 0; clicked < kPositionCount; ++clicked) {
        if (now[clicked] == remembered[clicked]) continue;
        for (int p = 0; p < kPositionCount; ++p)
            if (p != clicked) result[p] = !now[clicked];
        break;
    }
    return result;
}

// Charts abut: each top advances by share, and the last shown one runs from its top to the panel's
// bottom. With 600 and groups 0, 1, 3 shown, share is 190: tops 0, 190, 380, heights 190, 190,
// 220. A single chart starts from previousBottom 1 and gets panelHeight − 1.
std::array<ChartPlace, kCharts> LayoutCharts(const GroupFlags& groups, int panelHeight) {
    std::array<ChartPlace, kCharts> places{};
    int shown = 0;
    for (bool g : groups)
        shown += g ? 1 : 0;
    if (shown == 0) return places;
    const int share = panelHeight / shown - 10;
    int top = 0, placed = 0, previousBottom = 1;
    for (int c = 0; c < kCharts; ++c) {
        if (!groups[c]) continue;
        ChartPlace& p = places[c];
        p.visible = true;
        p.top = top;
        if (++placed == shown) {
            p.height = panelHeight - previousBottom;
            p.timeLabels = true;
        } else {
            p.height = share;
        }
        previousBottom = p.top + p.height;
        top += share;
    }
    return places;
}

} // namespace htrb::view
