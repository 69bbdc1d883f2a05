/*
 * Stacks four charts with one shared time axis and numbers their vertical axes 1 … 8: chart c owns
 * axes 2c+1 (left) and 2c+2 (right), each placed in an inset band of its own. One TArrayCurve per
 * entry of Curves() sits on its chart's bottom axis and its numbered vertical axis. applySettings
 * sets colours, titles, tickers, fixed ranges and bands; setCurves hands over the arrays and
 * rescales; setVisibility then hides curves and rescales the automatic axes again. zoomAll and
 * undoZoom put one range on all four time axes, and replotAll recomputes the shared side margins
 * before queuing the replots. The operator's time-axis edits and axis colours are kept in
 * timeAxes_ and axisColours_ and are applied again after every rebuild of the axes.
 */
#include "view/chartpanel.h"

#include "view/curves.h"
#include "view/fochartedit.h"
#include "view/valueticker.h"

#include <QMenu>
#include <records/datetime.h>

namespace htrb::view {
namespace {

// Time labels of the absolute-date axis: the X values are date-time numbers (days since 1899).
class TDateTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        // Shows day, month, hour and minute; the year is not shown.
        return NumberToDateTime(tick).toString(QStringLiteral("dd.MM hh:mm"));
    }
};

QColor contrastTo(const QColor& background) {
    // Lightness runs 0 … 255: darker backgrounds get white, lighter ones black.
    return background.lightness() < 128 ? Qt::white : Qt::black;
}

} // namespace

// Room a vertical axis takes beside the plot: ticks, its widest tick label and its title.
int AxisRoom(QCPAxis* axis) {
    // A hidden axis needs no room, so it cannot widen the side margins.
    if (!axis->visible()) return 0;
    QVector<double> ticks;
    QVector<QString> labels;
    // The axis's own ticker produces the labels for its current range, so the room follows the
    // labels actually drawn for that range.
    axis->ticker()->generate(axis->range(), QLocale(), u'f', 2, ticks, nullptr, &labels);
    const QFontMetrics labelFont(axis->tickLabelFont());
    int widest = 0;
    for (const QString& l : labels)
        widest = std::max(widest, labelFont.horizontalAdvance(l));
    // The title adds its line height plus padding only when the axis has a title.
    const int title =
        axis->label().isEmpty() ? 0 : QFontMetrics(axis->labelFont()).height() + axis->labelPadding();
    // The 4 extra pixels keep the widest label off the widget edge.
    return axis->offset() + axis->tickLengthOut() + axis->tickLabelPadding() + widest + title + 4;
}

TChartPanel::TChartPanel(QWidget* parent) : QWidget(parent) {
    // The charts come first: the curves below look up their vertical axes in valueAxes_, which
    // setUpChart fills.
    for (int i = 0; i < kCharts; ++i)
        setUpChart(i);
    for (const CurveDef& def : Curves()) {
        QCustomPlot* plot = charts_[def.chart];
        auto* c = new TArrayCurve(plot->xAxis, valueAxis(def.axis));
        c->setName(def.title);
        curves_.push_back(c);
    }
}

void TChartPanel::setUpChart(int i) {
    // The panel places each chart itself in layoutCharts; no layout manages them.
    auto* plot = new QCustomPlot(this);
    charts_[i] = plot;
    plot->setObjectName(QStringLiteral("Chart%1").arg(i + 1));
    plot->setNoAntialiasingOnDrag(true);
    plot->setPlottingHint(QCP::phCacheLabels, true);
    plot->legend->setVisible(false);
    // The new top row holds the chart title; applySettings finds it again at element (0, 0).
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(
        0, 0, new QCPTextElement(plot, QString(), QFont(font().family(), 9, QFont::Bold)));
    // Equal horizontal margins on all charts: the same pixel column is the same time everywhere.
    plot->axisRect()->setAutoMargins(QCP::msTop | QCP::msBottom);
    // 60 pixels match the initial sideMargins_; placeTimeAxes replaces them on every replot.
    plot->axisRect()->setMargins(QMargins(60, 0, 60, 0));
    plot->xAxis->setLabel(QStringLiteral("h"));
    plot->xAxis->setTickLabelRotation(90);
    plot->xAxis->setSubTicks(false);
    plot->xAxis->setTickLengthIn(0);
    plot->xAxis->grid()->setPen(QPen(Qt::gray, 0, Qt::DotLine));
    // Each vertical axis sits in a band of its own over the plot area: its start and end position
    // (percent of the chart height, from the top) place the axis and clip its curves.
    plot->yAxis->setVisible(false);
    plot->axisRect()->insetLayout()->setAutoMargins(QCP::msNone);
    plot->axisRect()->insetLayout()->setMargins(QMargins());
    for (int side = 0; side < 2; ++side) {
        // false: the band starts without default axes, and only the one added below belongs to it.
        auto* band = new QCPAxisRect(plot, false);
        band->setAutoMargins(QCP::msNone);
        band->setMargins(QMargins());
        band->setMinimumSize(0, 0);
        QCPAxis* axis = band->addAxis(side == 0 ? QCPAxis::atLeft : QCPAxis::atRight);
        // Only the left axis draws a grid, so each band shows one grid.
        axis->grid()->setVisible(side == 0);
        // Each band starts over the whole plot area; applyAxis narrows it to the axis's start and
        // end.
        plot->axisRect()->insetLayout()->addElement(band, QRectF(0, 0, 1, 1));
        // Chart 1 gets indices 2 and 3, which are axes 3 and 4 in the 1 … 8 numbering.
        valueAxes_[size_t(2 * i + side)] = axis;
    }
    // Temperature and leakage-current charts have no curve on their second axis: it stays hidden.
    valueAxes_[size_t(2 * i + 1)]->setVisible(i == 0 || i == 3);
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot, &QCustomPlot::customContextMenuRequested, this, [this, plot](const QPoint& pos) {
        QMenu menu(plot);
        // The menu's only action emits settingsRequested.
        menu.addAction(QStringLiteral("Charteinstellung ändern"), this, &TChartPanel::settingsRequested);
        menu.exec(plot->mapToGlobal(pos));
    });
    // The rubber band only starts inside the plot area, so clicks on the axes stay axis clicks.
    connect(plot, &QCustomPlot::mousePress, this, [plot](QMouseEvent* e) {
        // Custom mode makes the selection rectangle report accepted without QCustomPlot zooming
        // itself; bandAccepted does the zoom. The mode is chosen anew at each press.
        const bool band = e->button() == Qt::LeftButton && plot->axisRect()->rect().contains(e->pos());
        plot->setSelectionRectMode(band ? QCP::srmCustom : QCP::srmNone);
    });
    connect(plot->selectionRect(), &QCPSelectionRect::accepted, this,
            [this, i](const QRect& rect, QMouseEvent*) { bandAccepted(i, rect); });
    connect(plot, &QCustomPlot::axisClick, this,
            [this, i](QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent* e) {
                // Only left clicks on an axis open the axis dialog.
                if (e->button() == Qt::LeftButton) emit axisClicked(i, axis, e->globalPosition().toPoint());
            });
    connect(plot, &QCustomPlot::mouseDoubleClick, this,
            [this, i](QMouseEvent*) { emit chartDoubleClicked(i); });
}

QCPAxis* TChartPanel::valueAxis(int axis) const {
    // Expects 1 … 8; there is no range check.
    return valueAxes_[size_t(axis - 1)];
}

QList<QCPAxis*> TChartPanel::axesOf(int chart) const {
    // Chart 2 gives the bottom axis and vertical axes 5 and 6.
    return {charts_[chart]->xAxis, valueAxis(2 * chart + 1), valueAxis(2 * chart + 2)};
}

int TChartPanel::axisNumber(QCPAxis* axis) const {
    // Bottom axes are checked first, so all four of them map to 0.
    for (int c = 0; c < kCharts; ++c)
        if (axis == charts_[c]->xAxis) return 0;
    for (int a = 1; a <= kAxes; ++a)
        if (axis == valueAxis(a)) return a;
    return -1;
}

void TChartPanel::applyAxis(QCPAxis* axis, const AxisSettings& a, const QColor& contrast) {
    axis->setLabel(a.title.isEmpty() ? QString() : BracketTitle(a.title));
    // A title in the chart colour would vanish, so it takes the contrast colour.
    axis->setLabelColor(a.titleColor == chartColour_ ? contrast : a.titleColor);
    // A fresh ticker on every apply: a.ticks is the fixed step, and 0 lets the ticker choose a
    // round one.
    axis->setTicker(QSharedPointer<TValueTicker>::create(axis, a.ticks, a.format));
    // Automatic axes keep their range here; rescaleValueAxes fits them to the visible curves.
    if (!a.automatic) axis->setRange(a.low, a.high);
    // The axis's rect sits in the inset layout it joined in setUpChart; its slot is looked up to
    // resize it.
    if (auto* inset = qobject_cast<QCPLayoutInset*>(axis->axisRect()->layout())) {
        // End is never below start: start 25 and end 75 give a band from 25 % of the height with
        // 50 % height, while start 60 and end 40 give zero height.
        const double start = std::clamp(a.start, 0.0, 100.0), end = std::clamp(a.end, start, 100.0);
        for (int i = 0; i < inset->elementCount(); ++i)
            if (inset->elementAt(i) == axis->axisRect())
                inset->setInsetRect(i, QRectF(0, start / 100, 1, (end - start) / 100));
    }
    const auto coloured = axisColours_.find(axis);
    // The dialog colour is applied last, so it survives the contrast colours just set.
    if (coloured != axisColours_.end()) colourAxis(axis, coloured->second);
}

void TChartPanel::colourAxis(QCPAxis* axis, const QColor& c) {
    // Remembered so the rebuilds in applyAxis and applyTimeAxis can apply the colour again.
    axisColours_[axis] = c;
    // The chart colour itself would hide the axis: it shows in the contrast colour.
    const QColor shown = c == chartColour_ ? contrastTo(chartColour_) : c;
    axis->setLabelColor(shown);
    axis->setTickLabelColor(shown);
    // Only the colour of each pen changes; width and style stay.
    for (auto [get, set] : {std::pair{&QCPAxis::basePen, &QCPAxis::setBasePen},
                            std::pair{&QCPAxis::tickPen, &QCPAxis::setTickPen},
                            std::pair{&QCPAxis::subTickPen, &QCPAxis::setSubTickPen}}) {
        QPen pen = (axis->*get)();
        pen.setColor(shown);
        (axis->*set)(pen);
    }
    // The grid pens keep their dotted style and change colour only.
    QPen grid = axis->grid()->pen(), sub = axis->grid()->subGridPen();
    grid.setColor(shown);
    sub.setColor(shown);
    axis->grid()->setPen(grid);
    axis->grid()->setSubGridPen(sub);
}

void TChartPanel::applyTimeAxis(int chart) {
    QCPAxis* x = charts_[chart]->xAxis;
    const std::optional<AxisSettings>& edited = timeAxes_[chart];
    // With the absolute date, an edited step and format do not apply.
    if (absoluteDate_) {
        x->setTicker(QSharedPointer<TDateTicker>::create());
    } else {
        const QString designed = chart == 0 ? QStringLiteral("0.00") : QStringLiteral("###0.00");
        x->setTicker(QSharedPointer<TValueTicker>::create(x, edited ? edited->ticks : 0,
                                                          edited ? edited->format : designed));
    }
    // Without an edit only the grid pen goes back to grey dots; labels keep the colours
    // applySettings gave them.
    if (edited)
        colourAxis(x, edited->titleColor);
    else
        x->grid()->setPen(QPen(Qt::gray, 0, Qt::DotLine));
}

AxisSettings TChartPanel::timeAxis(int chart) const {
    QCPAxis* x = charts_[chart]->xAxis;
    AxisSettings a;
    // Range, automatic flag and position always come from the current state, not from the stored
    // edit.
    if (timeAxes_[chart]) {
        a = *timeAxes_[chart];
    } else {
        a.title = x->label();
        a.format = chart == 0 ? QStringLiteral("0.00") : QStringLiteral("###0.00");
        a.titleColor = contrastTo(chartColour_);
    }
    // The range counts as automatic exactly when no zoom is active.
    a.automatic = !zoom_.has_value();
    a.low = x->range().lower;
    a.high = x->range().upper;
    a.start = timeStart_;
    a.end = timeEnd_;
    return a;
}

void TChartPanel::editTimeAxis(int chart, const AxisSettings& a) {
    timeAxes_[chart] = a;
    applyTimeAxis(chart);
    // layoutCharts may blank this label again, on charts without time labels or with the absolute
    // date.
    charts_[chart]->xAxis->setLabel(a.title);
    // The follow-up: range (or the automatic range) and position go to all four time axes.
    timeStart_ = std::clamp(a.start, 0.0, 100.0);
    timeEnd_ = std::clamp(a.end, timeStart_, 100.0);
    placeTimeAxes();
    // An automatic range rescales all four time axes; otherwise the dialog's low and high go to
    // all four.
    if (a.automatic)
        undoZoom();
    else
        zoomAll(a.low, a.high);
}

// The time axes span their start … end share of the width between the side margins: 60 pixels,
// or more where a shown vertical axis needs the room for its labels and title. All charts get the
// same margins, so one pixel column is one time on every chart.
void TChartPanel::placeTimeAxes() {
    // Width 1000, left 60, right 80, start 10 %, end 90 %: inner is 860, so the margins become 146
    // on the left and 166 on the right.
    int left = 60, right = 60;
    // Hidden charts are skipped, so their axes cannot widen the margins.
    for (int c = 0; c < kCharts; ++c)
        if (!charts_[c]->isHidden()) {
            left = std::max(left, AxisRoom(valueAxis(2 * c + 1)));
            right = std::max(right, AxisRoom(valueAxis(2 * c + 2)));
        }
    sideMargins_ = {left, right};
    const int inner = std::max(0, width() - left - right);
    const int start = left + int(inner * timeStart_ / 100), end = right + int(inner * (100 - timeEnd_) / 100);
    for (QCustomPlot* plot : charts_)
        plot->axisRect()->setMargins(QMargins(start, 0, end, 0));
}

void TChartPanel::applySettings(const ChartSettings& s) {
    // Remembered for rescaleValueAxes, which fits only the automatic axes.
    axes_ = s.axes;
    chartColour_ = s.chart;
    const QColor contrast = contrastTo(s.chart);
    for (int c = 0; c < kCharts; ++c) {
        QCustomPlot* plot = charts_[c];
        plot->setBackground(QBrush(s.chart));
        // The chart editor reads the background colour from this property.
        plot->setProperty(kBackgroundProperty, s.chart);
        if (auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0))) {
            title->setText(s.titles[c]);
            title->setTextColor(contrast);
        }
        // Contrast colours first; applyTimeAxis and applyAxis below then apply the operator's axis
        // colours over them.
        for (QCPAxis* axis : axesOf(c)) {
            axis->setBasePen(QPen(contrast));
            axis->setTickPen(QPen(contrast));
            axis->setTickLabelColor(contrast);
            axis->setLabelColor(contrast);
        }
    }
    // Must be set before applyTimeAxis, which chooses the date ticker from it.
    absoluteDate_ = s.absoluteDate;
    for (int c = 0; c < kCharts; ++c)
        applyTimeAxis(c);
    for (int a = 1; a <= kAxes; ++a)
        applyAxis(valueAxis(a), s.axes[a - 1], contrast);
}

void TChartPanel::setCurves(const RecordTable* data, const ChartSettings& s) {
    // The charts take no mouse input while their arrays are swapped and their axes rescaled.
    for (QCustomPlot* plot : charts_)
        plot->setEnabled(false);
    const auto& defs = Curves();
    std::span<const double> x;
    // Every curve shares this X array; setArrays trims each pair to the shorter length.
    if (data) x = data->numbers(s.absoluteDate ? QStringLiteral("ZEITPUNKT") : QStringLiteral("ZEIT_STD"));
    for (size_t i = 0; i < defs.size(); ++i)
        curves_[i]->setArrays(x, data ? data->numbers(defs[i].column) : std::span<const double>());
    applyCurveStyle(s);
    // New data drops any zoom; each time axis is fitted to its visible curves.
    zoom_.reset();
    for (QCustomPlot* plot : charts_) {
        plot->xAxis->rescale(true);
        plot->setEnabled(true);
    }
    rescaleValueAxes();
}

void TChartPanel::applyCurveStyle(const ChartSettings& s) {
    const auto& defs = Curves();
    for (size_t i = 0; i < defs.size(); ++i) {
        // Width 0 gives a cosmetic pen one pixel wide.
        curves_[i]->setPen(QPen(s.colour(defs[i].color), 0));
        curves_[i]->setStairs(s.stairs, s.invertedStairs);
    }
}

void TChartPanel::rescaleValueAxes() {
    // Fixed ranges set by applyAxis stay; only the visible curves decide the rest.
    for (int a = 1; a <= kAxes; ++a)
        if (axes_[a - 1].automatic) valueAxis(a)->rescale(true);
}

void TChartPanel::setVisibility(const ItemFlags& items, const PositionFlags& positions) {
    const auto& defs = Curves();
    for (size_t i = 0; i < defs.size(); ++i)
        curves_[i]->setVisible(CurveVisible(defs[i], items, positions));
    rescaleValueAxes();
}

void TChartPanel::layoutCharts(const GroupFlags& groups) {
    groups_ = groups;
    const auto places = LayoutCharts(groups, height());
    for (int c = 0; c < kCharts; ++c) {
        QCustomPlot* plot = charts_[c];
        plot->setVisible(places[c].visible);
        // Hidden charts keep their old geometry and axis settings.
        if (!places[c].visible) continue;
        plot->setGeometry(0, places[c].top, width(), places[c].height);
        plot->xAxis->setTickLabels(places[c].timeLabels);
        plot->xAxis->setTicks(places[c].timeLabels);
        const QString title = timeAxes_[c] ? timeAxes_[c]->title : QStringLiteral("h");
        // The time title shows only where the chart has time labels and the axis shows hours; an
        // edited title replaces h.
        plot->xAxis->setLabel(places[c].timeLabels && !absoluteDate_ ? title : QString());
    }
    replotAll();
}

void TChartPanel::resizeEvent(QResizeEvent*) {
    // Relayout with the last groups, so the charts follow the panel's size.
    layoutCharts(groups_);
}

void TChartPanel::bandAccepted(int chart, const QRect& rect) {
    // A band arriving while a zoom is being applied is ignored.
    if (zoomGuard_) return;
    // A band drawn from right to left has negative width and undoes the zoom.
    if (rect.width() < 0) return undoZoom();
    if (rect.width() < 3) return; // a click, not a band
    QCPAxis* x = charts_[chart]->xAxis;
    // All charts share the same side margins, so this chart's pixels convert to the same times on
    // all four.
    zoomAll(x->pixelToCoord(rect.left()), x->pixelToCoord(rect.right()));
}

void TChartPanel::zoomAll(double lower, double upper) {
    zoomGuard_ = true;
    // Kept so zoomed() and timeAxis report the zoom.
    zoom_ = QCPRange(lower, upper);
    for (QCustomPlot* plot : charts_)
        plot->xAxis->setRange(*zoom_);
    zoomGuard_ = false;
    replotAll();
}

void TChartPanel::undoZoom() {
    zoomGuard_ = true;
    zoom_.reset();
    for (QCustomPlot* plot : charts_)
        plot->xAxis->rescale(true);
    zoomGuard_ = false;
    replotAll();
}

void TChartPanel::replotAll() {
    placeTimeAxes(); // the labels of the new ranges decide the margins
    for (QCustomPlot* plot : charts_)
        if (plot->isVisible() || !isVisible()) plot->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace htrb::view
