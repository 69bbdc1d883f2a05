#pragma once
// Chart settings of the evaluation window and their configuration keys (sections Chartsettings
// and Kurven).
#include "view/curves.h"
#include <QColor>
#include <QString>
#include <array>

namespace htrb::view {

struct AxisSettings {
    double low = 0, high = 0, ticks = 0; // ticks 0: the axis chooses its increment
    bool automatic = true;
    QString format; // value format, e.g. "#,##0.00"
    QString title;  // without brackets; shown as "[" + title + "]"
    QColor titleColor = Qt::black;
    double start = 0, end = 100; // position in percent of the chart height
    bool operator==(const AxisSettings&) const = default;
};

struct ChartSettings {
    // Colours are chosen by role; Colour() maps a role to its value.
    QColor chart = Qt::black;
    QColor dr = QColor(0, 0, 255), rr = QColor(255, 0, 0);
    QColor tc = QColor(255, 0, 0), tsoll = Qt::black;
    QColor tjp = QColor(0, 0, 255), tjn = QColor(0, 0, 255);
    QColor tdp = QColor(0, 128, 0), tdn = QColor(0, 128, 0);
    bool absoluteDate = false;
    bool stairs = true, invertedStairs = true;
    bool fastPen = true, colorEachPoint = false, drawAllPoints = true;
    std::array<int, 4> margins{}; // left, top, right, bottom (kept, not applied to the charts)
    std::array<QString, kCharts> titles{"HV", "Temp", "ID/IR", "uG"};
    std::array<AxisSettings, kAxes> axes = DesignedAxes();
    ItemFlags items = AllItems();

    QColor colour(ColorRole role) const;
    void setColour(ColorRole role, const QColor& c);
    bool operator==(const ChartSettings&) const = default;

    static std::array<AxisSettings, kAxes> DesignedAxes();
    static ItemFlags AllItems();
};

// The shown form of an axis title and the stored form (brackets removed).
QString BracketTitle(const QString& title);
QString StripBrackets(const QString& title);

// Reads every key with the current value as default, so a missing key keeps the designed value
// and is written back by the configuration.
void LoadChartSettings(ChartSettings& s);
// Writes the keys that are saved: items, colours, margins, absolute-date flag, the eight axes.
void SaveChartSettings(const ChartSettings& s);

} // namespace htrb::view
