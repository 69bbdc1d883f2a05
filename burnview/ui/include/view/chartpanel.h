#pragma once
// The four charts stacked in one panel: high voltage, temperature, leakage current, gate. They
// share one time axis: a horizontal rubber band on any chart zooms all four to the same span, a
// band drawn from right to left undoes the zoom on all four.
#include "view/arraycurve.h"
#include "view/chartsettings.h"
#include "view/recordtable.h"
#include <QWidget>
#include <array>
#include <map>
#include <optional>
#include <qcustomplot.h>
#include <vector>

namespace htrb::view {

// Room a vertical axis takes beside the plot: ticks, its widest tick label and its title.
int AxisRoom(QCPAxis* axis);

class TChartPanel : public QWidget {
    Q_OBJECT
public:
    explicit TChartPanel(QWidget* parent = nullptr);

    QCustomPlot* chart(int i) const { return charts_[i]; }
    // Curve i of Curves().
    TArrayCurve* curve(int i) const { return curves_[size_t(i)]; }
    // Vertical axis 1 … 8.
    QCPAxis* valueAxis(int axis) const;
    int axisNumber(QCPAxis* axis) const; // 1 … 8, 0 for a bottom axis, -1 for none of ours
    // The bottom axis and the two vertical axes of a chart.
    QList<QCPAxis*> axesOf(int chart) const;

    // Titles, axes, background of the four charts from the settings.
    void applySettings(const ChartSettings& s);
    // Hands the arrays to every curve (X: ZEITPUNKT when the absolute date is on, else ZEIT_STD).
    // Null data empties the curves.
    void setCurves(const RecordTable* data, const ChartSettings& s);
    void setVisibility(const ItemFlags& items, const PositionFlags& positions);
    // Colours and step drawing of every curve (the chart settings' live preview).
    void applyCurveStyle(const ChartSettings& s);
    // Places the charts of the checked groups (and hides the others), then redraws.
    void layoutCharts(const GroupFlags& groups);

    // The axis dialog on a bottom axis: title, value format, increment and colour of that axis
    // (kept for the session); then the follow-up puts range and position on all four time axes.
    void editTimeAxis(int chart, const AxisSettings& a);
    // What the axis dialog shows for a bottom axis.
    AxisSettings timeAxis(int chart) const;
    // Colour of an axis's title, labels, line, grid, ticks and sub-ticks (the axis dialog).
    void colourAxis(QCPAxis* axis, const QColor& c);
    // Start and end of the time axes in percent of the plot width.
    double timeStart() const { return timeStart_; }
    double timeEnd() const { return timeEnd_; }
    // Room left and right of the time axes (at least 60 pixels, more for wide axis labels).
    std::pair<int, int> sideMargins() const { return sideMargins_; }

    void zoomAll(double lower, double upper);
    void undoZoom();
    bool zoomed() const { return zoom_.has_value(); }
    QCPRange timeRange(int chart) const { return charts_[chart]->xAxis->range(); }
    void replotAll();

signals:
    void axisClicked(int chart, QCPAxis* axis, QPoint globalPos);
    void settingsRequested();           // pop-up menu "Charteinstellung ändern"
    void chartDoubleClicked(int chart); // chart properties

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void setUpChart(int i);
    void applyAxis(QCPAxis* axis, const AxisSettings& a, const QColor& contrast);
    void applyTimeAxis(int chart);
    void placeTimeAxes();
    void rescaleValueAxes();
    void bandAccepted(int chart, const QRect& rect);

    std::array<QCustomPlot*, kCharts> charts_{};
    std::vector<TArrayCurve*> curves_;
    std::array<QCPAxis*, kAxes> valueAxes_{};
    std::array<std::optional<AxisSettings>, kCharts> timeAxes_; // bottom axes the operator edited
    std::map<QCPAxis*, QColor> axisColours_;                    // axes coloured in the axis dialog
    double timeStart_ = 0, timeEnd_ = 100;
    std::pair<int, int> sideMargins_{60, 60};
    std::array<AxisSettings, kAxes> axes_ = ChartSettings::DesignedAxes();
    GroupFlags groups_{true, true, true, true};
    std::optional<QCPRange> zoom_;
    bool zoomGuard_ = false;
    bool absoluteDate_ = false;
    QColor chartColour_ = Qt::black;
};

} // namespace htrb::view
