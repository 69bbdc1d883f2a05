#include "view/chartpanel.h"

#include "view/curves.h"

#include <QMenu>
#include <records/datetime.h>

namespace htrb::view {
namespace {

// Time labels of the absolute-date axis: the X values are date-time numbers (days since 1899).
class TDateTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        return NumberToDateTime(tick).toString(QStringLiteral("dd.MM hh:mm"));
    }
};

int decimalsOf(const QString& format) {
    const int point = format.indexOf(u'.');
    if (point < 0) return 0;
    int n = 0;
    for (int i = point + 1; i < format.size() && (format[i] == u'0' || format[i] == u'#'); ++i)
        ++n;
    return n;
}

QColor contrastTo(const QColor& background) {
    return background.lightness() < 128 ? Qt::white : Qt::black;
}

} // namespace

TChartPanel::TChartPanel(QWidget* parent) : QWidget(parent) {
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
    auto* plot = new QCustomPlot(this);
    charts_[i] = plot;
    plot->setObjectName(QStringLiteral("Chart%1").arg(i + 1));
    plot->setNoAntialiasingOnDrag(true);
    plot->setPlottingHint(QCP::phCacheLabels, true);
    plot->legend->setVisible(false);
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(
        0, 0, new QCPTextElement(plot, QString(), QFont(font().family(), 9, QFont::Bold)));
    // Equal horizontal margins on all charts: the same pixel column is the same time everywhere.
    plot->axisRect()->setAutoMargins(QCP::msTop | QCP::msBottom);
    plot->axisRect()->setMargins(QMargins(60, 0, 60, 0));
    plot->xAxis->setLabel(QStringLiteral("h"));
    plot->xAxis->setTickLabelRotation(90);
    plot->xAxis->setSubTicks(false);
    plot->xAxis->setTickLengthIn(0);
    plot->xAxis->grid()->setPen(QPen(Qt::gray, 0, Qt::DotLine));
    // Temperature and leakage-current charts have no curve on their second axis: it stays hidden.
    plot->yAxis2->setVisible(i == 0 || i == 3);
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot, &QCustomPlot::customContextMenuRequested, this, [this, plot](const QPoint& pos) {
        QMenu menu(plot);
        menu.addAction(QStringLiteral("Charteinstellung ändern"), this, &TChartPanel::settingsRequested);
        menu.exec(plot->mapToGlobal(pos));
    });
    // The rubber band only starts inside the plot area, so clicks on the axes stay axis clicks.
    connect(plot, &QCustomPlot::mousePress, this, [plot](QMouseEvent* e) {
        const bool band = e->button() == Qt::LeftButton && plot->axisRect()->rect().contains(e->pos());
        plot->setSelectionRectMode(band ? QCP::srmCustom : QCP::srmNone);
    });
    connect(plot->selectionRect(), &QCPSelectionRect::accepted, this,
            [this, i](const QRect& rect, QMouseEvent*) { bandAccepted(i, rect); });
    connect(plot, &QCustomPlot::axisClick, this,
            [this, i](QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent* e) {
                if (e->button() == Qt::LeftButton) emit axisClicked(i, axis, e->globalPosition().toPoint());
            });
    connect(plot, &QCustomPlot::mouseDoubleClick, this,
            [this, i](QMouseEvent*) { emit chartDoubleClicked(i); });
}

QCPAxis* TChartPanel::valueAxis(int axis) const {
    QCustomPlot* plot = charts_[(axis - 1) / 2];
    return axis % 2 == 1 ? plot->yAxis : plot->yAxis2;
}

int TChartPanel::axisNumber(QCPAxis* axis) const {
    for (int c = 0; c < kCharts; ++c) {
        if (axis == charts_[c]->xAxis) return 0;
        if (axis == charts_[c]->yAxis) return 2 * c + 1;
        if (axis == charts_[c]->yAxis2) return 2 * c + 2;
    }
    return -1;
}

void TChartPanel::applyAxis(QCPAxis* axis, const AxisSettings& a, const QColor& contrast) {
    axis->setLabel(a.title.isEmpty() ? QString() : BracketTitle(a.title));
    axis->setLabelColor(a.titleColor == chartColour_ ? contrast : a.titleColor);
    axis->setNumberFormat(QStringLiteral("f"));
    axis->setNumberPrecision(decimalsOf(a.format));
    if (a.ticks > 0) {
        auto fixed = QSharedPointer<QCPAxisTickerFixed>::create();
        fixed->setTickStep(a.ticks);
        axis->setTicker(fixed);
    } else {
        axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    }
    if (!a.automatic) axis->setRange(a.low, a.high);
}

void TChartPanel::applySettings(const ChartSettings& s) {
    axes_ = s.axes;
    chartColour_ = s.chart;
    const QColor contrast = contrastTo(s.chart);
    for (int c = 0; c < kCharts; ++c) {
        QCustomPlot* plot = charts_[c];
        plot->setBackground(QBrush(s.chart));
        if (auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0))) {
            title->setText(s.titles[c]);
            title->setTextColor(contrast);
        }
        for (QCPAxis* axis : {plot->xAxis, plot->yAxis, plot->yAxis2}) {
            axis->setBasePen(QPen(contrast));
            axis->setTickPen(QPen(contrast));
            axis->setTickLabelColor(contrast);
            axis->setLabelColor(contrast);
        }
        plot->xAxis->setNumberFormat(QStringLiteral("f"));
        plot->xAxis->setNumberPrecision(2);
        plot->xAxis->setLabel(s.absoluteDate ? QString() : QStringLiteral("h"));
        if (s.absoluteDate)
            plot->xAxis->setTicker(QSharedPointer<TDateTicker>::create());
        else
            plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    }
    for (int a = 1; a <= kAxes; ++a)
        applyAxis(valueAxis(a), s.axes[a - 1], contrast);
    absoluteDate_ = s.absoluteDate;
}

void TChartPanel::setCurves(const RecordTable* data, const ChartSettings& s) {
    for (QCustomPlot* plot : charts_)
        plot->setEnabled(false);
    const auto& defs = Curves();
    std::span<const double> x;
    if (data) x = data->numbers(s.absoluteDate ? QStringLiteral("ZEITPUNKT") : QStringLiteral("ZEIT_STD"));
    for (size_t i = 0; i < defs.size(); ++i)
        curves_[i]->setArrays(x, data ? data->numbers(defs[i].column) : std::span<const double>());
    applyCurveStyle(s);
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
        curves_[i]->setPen(QPen(s.colour(defs[i].color), 0));
        curves_[i]->setStairs(s.stairs, s.invertedStairs);
    }
}

void TChartPanel::rescaleValueAxes() {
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
        if (!places[c].visible) continue;
        plot->setGeometry(0, places[c].top, width(), places[c].height);
        plot->xAxis->setTickLabels(places[c].timeLabels);
        plot->xAxis->setTicks(places[c].timeLabels);
        plot->xAxis->setLabel(places[c].timeLabels && !absoluteDate_ ? QStringLiteral("h") : QString());
    }
    replotAll();
}

void TChartPanel::resizeEvent(QResizeEvent*) {
    layoutCharts(groups_);
}

void TChartPanel::bandAccepted(int chart, const QRect& rect) {
    if (zoomGuard_) return;
    if (rect.width() < 0) return undoZoom();
    if (rect.width() < 3) return; // a click, not a band
    QCPAxis* x = charts_[chart]->xAxis;
    zoomAll(x->pixelToCoord(rect.left()), x->pixelToCoord(rect.right()));
}

void TChartPanel::zoomAll(double lower, double upper) {
    zoomGuard_ = true;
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
    for (QCustomPlot* plot : charts_)
        if (plot->isVisible() || !isVisible()) plot->replot(QCustomPlot::rpQueuedReplot);
}

} // namespace htrb::view
