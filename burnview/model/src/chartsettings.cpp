/*
 * Maps ChartSettings to and from the configuration through the qz ini readers and writers: section
 * Chartsettings holds drawing flags, colours, chart titles, axes and margins, and section Kurven
 * holds the curve items. Key tables pair each name with a member pointer, so one loop reads or
 * writes each group, and small helpers build the numbered axis and item keys. Every read passes
 * the current value as its default, so LoadChartSettings changes only what the file holds. The
 * drawing flags and chart titles are read but not written back, and axis titles pass through
 * StripBrackets both ways.
 */
#include "view/chartsettings.h"

#include <qzlib/ini.h>

namespace htrb::view {
namespace {

const QString kSection = QStringLiteral("Chartsettings");
const QString kCurves = QStringLiteral("Kurven");

// A configuration key bound to the colour member it loads and saves; s.*member reaches that member
// of a given settings object.
struct ColourKey {
    const char* key;
    QColor ChartSettings::*member;
};
// In the order they are read and written.
constexpr ColourKey kColourKeys[] = {
    {"Farbe_Chart", &ChartSettings::chart}, {"Farbe_RR", &ChartSettings::rr},
    {"Farbe_DR", &ChartSettings::dr},       {"Farbe_Tsoll", &ChartSettings::tsoll},
    {"Farbe_Tc", &ChartSettings::tc},       {"Farbe_Tdp", &ChartSettings::tdp},
    {"Farbe_Tdn", &ChartSettings::tdn},     {"Farbe_Tjp", &ChartSettings::tjp},
    {"Farbe_Tjn", &ChartSettings::tjn},
};

// The same pairing for bool members, used only by kDrawingKeys, which LoadChartSettings reads and
// SaveChartSettings does not write.
struct FlagKey {
    const char* key;
    bool ChartSettings::*member;
};
constexpr FlagKey kDrawingKeys[] = {
    {"Fastpen", &ChartSettings::fastPen},
    {"ColorEachPoint", &ChartSettings::colorEachPoint},
    {"DrawAllPoints", &ChartSettings::drawAllPoints},
    {"StufenAnzeige", &ChartSettings::stairs},
    {"StufenInvertiert", &ChartSettings::invertedStairs},
};

// Axis index 0 … 7 becomes a two-digit number from 01: axis 2 with "low" gives "axis_03low".
QString axisKey(int axis, const char* suffix) {
    return QStringLiteral("axis_%1%2").arg(axis + 1, 2, 10, QChar(u'0')).arg(QLatin1String(suffix));
}
// The same numbering with a capital "Axis_" prefix for the position keys: axis 0 with "IStart"
// gives "Axis_01IStart".
QString positionKey(int axis, const char* suffix) {
    return QStringLiteral("Axis_%1%2").arg(axis + 1, 2, 10, QChar(u'0')).arg(QLatin1String(suffix));
}
// Keyed by the item's list text, e.g. item 4 gives "Aktiv_U Mon +", so changing a text in
// CurveItemTexts changes the key it is stored under.
QString itemKey(int item) {
    return QStringLiteral("Aktiv_") + CurveItemTexts()[item].trimmed();
}

// Each key defaults to the axis's current value, so a missing key keeps it; a stored title that
// carries brackets loses them here.
void loadAxis(int i, AxisSettings& a) {
    a.low = qz::IniReadFloat(kSection, axisKey(i, "low"), a.low);
    a.high = qz::IniReadFloat(kSection, axisKey(i, "high"), a.high);
    a.ticks = qz::IniReadFloat(kSection, axisKey(i, "ticks"), a.ticks);
    a.automatic = qz::IniReadBool(kSection, axisKey(i, "auto"), a.automatic);
    a.format = qz::IniReadString(kSection, axisKey(i, "form"), a.format);
    a.title = StripBrackets(qz::IniReadString(kSection, axisKey(i, "title"), a.title));
    a.titleColor = qz::IniReadColor(kSection, axisKey(i, "color"), a.titleColor);
    a.start = qz::IniReadFloat(kSection, positionKey(i, "IStart"), a.start);
    a.end = qz::IniReadFloat(kSection, positionKey(i, "IEnde"), a.end);
}

void saveAxis(int i, const AxisSettings& a) {
    qz::IniWriteFloat(kSection, axisKey(i, "low"), 2, a.low);
    qz::IniWriteFloat(kSection, axisKey(i, "high"), 2, a.high);
    qz::IniWriteFloat(kSection, axisKey(i, "ticks"), 2, a.ticks);
    qz::IniWriteBool(kSection, axisKey(i, "auto"), a.automatic);
    qz::IniWriteString(kSection, axisKey(i, "form"), a.format);
    qz::IniWriteString(kSection, axisKey(i, "title"), StripBrackets(a.title));
    qz::IniWriteColor(kSection, axisKey(i, "color"), a.titleColor);
    qz::IniWriteFloat(kSection, positionKey(i, "IStart"), 2, a.start);
    qz::IniWriteFloat(kSection, positionKey(i, "IEnde"), 2, a.end);
}

// Also the read default of "Rand", so a missing key parses back to the current margins.
QString marginsText(const std::array<int, 4>& m) {
    return QStringLiteral("%1,%2,%3,%4").arg(m[0]).arg(m[1]).arg(m[2]).arg(m[3]);
}

} // namespace

// Roles cover the eight curve colours only; the chart colour has none. The final return runs only
// for a value outside the enum.
QColor ChartSettings::colour(ColorRole role) const {
    switch (role) {
    case ColorRole::DR:
        return dr;
    case ColorRole::RR:
        return rr;
    case ColorRole::Tc:
        return tc;
    case ColorRole::TSoll:
        return tsoll;
    case ColorRole::Tjp:
        return tjp;
    case ColorRole::Tjn:
        return tjn;
    case ColorRole::Tdp:
        return tdp;
    case ColorRole::Tdn:
        return tdn;
    }
    return dr;
}

void ChartSettings::setColour(ColorRole role, const QColor& c) {
    // Indexed by the enum's integer value, so this list must stay in ColorRole's declaration
    // order.
    QColor* targets[] = {&dr, &rr, &tc, &tsoll, &tjp, &tjn, &tdp, &tdn};
    *targets[int(role)] = c;
}

// Only titles and formats differ per axis; limits, ticks, automatic mode and the 0 … 100 position
// come from AxisSettings' member defaults.
std::array<AxisSettings, kAxes> ChartSettings::DesignedAxes() {
    std::array<AxisSettings, kAxes> axes{};
    const char* titles[kAxes] = {"mA", "V", "°C", "", "mA", "", "mA", "V"};
    const char* formats[kAxes] = {"#,##0.00", "#,##0.###", "#,##0.###", "#,##0.###",
                                  "#,##0.00", "#,##0.###", "#,##0.00",  "#,##0.00"};
    for (int i = 0; i < kAxes; ++i) {
        axes[i].title = QString::fromUtf8(titles[i]);
        axes[i].format = QString::fromLatin1(formats[i]);
    }
    return axes;
}

ItemFlags ChartSettings::AllItems() {
    ItemFlags items;
    items.fill(true);
    return items;
}

// Stripping first keeps an already bracketed title from doubling: "[mA]" stays "[mA]".
QString BracketTitle(const QString& title) {
    return u'[' + StripBrackets(title) + u']';
}

// Removes every bracket, not only a leading and trailing one: "[m]A]" gives "mA".
QString StripBrackets(const QString& title) {
    QString t = title;
    t.remove(u'[').remove(u']');
    return t;
}

void LoadChartSettings(ChartSettings& s) {
    for (const FlagKey& k : kDrawingKeys)
        s.*k.member = qz::IniReadBool(kSection, k.key, s.*k.member);
    s.absoluteDate = qz::IniReadBool(kSection, QStringLiteral("Zeitspempel"), s.absoluteDate);
    for (int c = 0; c < kCharts; ++c)
        s.titles[c] = qz::IniReadString(kSection, QStringLiteral("Charttitel_%1").arg(c + 1), s.titles[c]);
    for (int i = 0; i < kCurveItems; ++i)
        s.items[i] = qz::IniReadBool(kCurves, itemKey(i), s.items[i]);
    for (const ColourKey& k : kColourKeys)
        s.*k.member = qz::IniReadColor(kSection, k.key, s.*k.member);
    for (int i = 0; i < kAxes; ++i)
        loadAxis(i, s.axes[i]);
    // Split on commas; a missing part becomes 0, and so does a part that toInt cannot read: "5,
    // 10" gives 5, 10, 0, 0.
    const QStringList m =
        qz::IniReadString(kSection, QStringLiteral("Rand"), marginsText(s.margins)).split(u',');
    for (int i = 0; i < 4; ++i)
        s.margins[i] = i < m.size() ? m[i].trimmed().toInt() : 0;
}

void SaveChartSettings(const ChartSettings& s) {
    for (int i = 0; i < kCurveItems; ++i)
        qz::IniWriteBool(kCurves, itemKey(i), s.items[i]);
    for (const ColourKey& k : kColourKeys)
        qz::IniWriteColor(kSection, k.key, s.*k.member);
    qz::IniWriteString(kSection, QStringLiteral("Rand"), marginsText(s.margins));
    qz::IniWriteBool(kSection, QStringLiteral("Zeitspempel"), s.absoluteDate);
    for (int i = 0; i < kAxes; ++i)
        saveAxis(i, s.axes[i]);
}

} // namespace htrb::view
