#include "view/orderreport.h"

#include "view/arraycurve.h"
#include "view/chartpanel.h"
#include "view/report/document.h"

#include <QPicture>
#include <fb/session.h>
#include <qzlib/init.h>
#include <trail/outages.h>
#include <trail/reader.h>

namespace htrb::view {
namespace {

// Width of a chart on the page in device units (1/96 inch): the panel lays its charts out at it.
constexpr int kChartWidth = 1050, kChartHeight = 340;

// Whether the device a curve measures is fitted: per side for the side's quantities, per position
// for the case temperatures.
bool fitted(const CurveDef& curve, const TAuftragskopf& order) {
    if (curve.position == 0) return true;
    const size_t k = size_t(curve.position - 1);
    const QString& c = curve.column;
    if (c.startsWith(QLatin1String("I_DRM_")) || c.contains(QLatin1String("_POS_"))) return order.P[k];
    if (c.startsWith(QLatin1String("I_RRM_")) || c.contains(QLatin1String("_NEG_"))) return order.M[k];
    return order.P[k] || order.M[k];
}

// The curves the operator chose, without those of empty sides (their readings are negative
// placeholders that would only stretch the axes).
void showFittedCurves(TChartPanel& panel, const ChartSettings& s, const TAuftragskopf& order) {
    PositionFlags all;
    all.fill(true);
    panel.setVisibility(s.items, all);
    for (size_t i = 0; i < Curves().size(); ++i)
        if (!fitted(Curves()[i], order)) panel.curve(int(i))->setVisible(false);
    for (int a = 1; a <= kAxes; ++a)
        if (s.axes[size_t(a - 1)].automatic) panel.valueAxis(a)->rescale(true);
}

// What each vertical axis shows, for its title on paper: the quantity with the unit the operator set.
QString axisQuantity(int axis) {
    static const char* const quantities[kAxes] = {
        "Sperrstrom Summe", "Sperrspannung", "Temperatur", "", "Sperrstrom", "", "Gatestrom", "Gatespannung"};
    return QString::fromUtf8(quantities[axis - 1]);
}

// Colours that stay apart on paper, one per position.
const QColor kPositionColours[kPositions] = {QColor(0, 0, 200),   QColor(200, 0, 0),   QColor(0, 130, 0),
                                             QColor(230, 120, 0), QColor(130, 0, 160), QColor(0, 150, 170),
                                             QColor(120, 80, 30), QColor(220, 0, 150), QColor(90, 90, 90)};

// The leakage current of every fitted side over the hours: a colour per position, solid for side +,
// dashed for side -, and a legend beside the plot naming position and device.
std::unique_ptr<QCustomPlot> leakageChart(const RecordTable& records, const TAuftragskopf& order, int width,
                                          int height) {
    auto plot = std::make_unique<QCustomPlot>();
    plot->resize(width, height);
    plot->setBackground(Qt::white);
    const QFont labels(QStringLiteral("Arial"), 9);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setTickLabelFont(labels);
        axis->setLabelFont(labels);
        axis->setTickLabelRotation(0);
        axis->ticker()->setTickCount(8);
        axis->grid()->setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    }
    plot->xAxis->setLabel(QStringLiteral("Zeit [h]"));
    plot->yAxis->setLabel(QStringLiteral("Sperrstrom [mA]"));
    // The legend in a column of its own right of the plot: side + in the first column, side - in the
    // second (set before the curves come, as the legend places its items when they are added).
    int positives = 0;
    for (bool fitted : order.P)
        positives += fitted ? 1 : 0;
    plot->legend->setVisible(true);
    plot->legend->setFont(QFont(QStringLiteral("Arial"), 8));
    plot->legend->setFillOrder(QCPLegend::foRowsFirst);
    plot->legend->setWrap(std::max(1, positives));
    const auto hours = records.numbers(QStringLiteral("ZEIT_STD"));
    for (bool positive : {true, false}) {
        for (int p = 1; p <= kPositions; ++p) {
            if (!(positive ? order.P[size_t(p - 1)] : order.M[size_t(p - 1)])) continue;
            auto* curve = new TArrayCurve(plot->xAxis, plot->yAxis);
            curve->setStairs(false, false);
            curve->setArrays(
                hours,
                records.numbers(
                    QStringLiteral("%1%2").arg(positive ? "I_DRM_" : "I_RRM_").arg(p, 2, 10, QChar(u'0'))));
            QPen pen(kPositionColours[p - 1], 1.2, positive ? Qt::SolidLine : Qt::DashLine);
            curve->setPen(pen);
            const QString device = order.N[size_t(p - 1)].trimmed();
            curve->setName(QStringLiteral("Pos. %1%2 %3")
                               .arg(p)
                               .arg(device.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(device))
                               .arg(positive ? QStringLiteral("+") : QStringLiteral("-")));
        }
    }
    plot->rescaleAxes();
    // Readings below zero are the controller's "not measured": the axis starts at zero.
    if (plot->yAxis->range().lower < 0) plot->yAxis->setRangeLower(0);
    plot->yAxis->scaleRange(1.05, plot->yAxis->range().lower);
    // At the top of its column, as high as its items need.
    plot->axisRect()->insetLayout()->take(plot->legend);
    auto* column = new QCPLayoutGrid;
    plot->plotLayout()->addElement(0, 1, column);
    plot->plotLayout()->setColumnStretchFactor(1, 0.001);
    column->addElement(0, 0, plot->legend);
    column->addElement(1, 0, new QCPLayoutElement(plot.get()));
    column->setRowStretchFactor(0, 0.001);
    plot->legend->setMargins(QMargins(6, 4, 6, 4));
    return plot;
}

} // namespace

std::vector<report::TrailLine> ReportTrail(fb::Connection& connection, int orderKey) {
    std::vector<report::TrailLine> lines;
    try {
        for (const trail::Row& r : trail::ReadOrderTrail(connection, orderKey)) {
            // Commands and back-fills are listed as they are; every other entry changed the order.
            const bool outage = r.kind == trail::Kind::Outage;
            const bool change = r.kind != trail::Kind::Command && r.kind != trail::Kind::Backfill && !outage;
            lines.push_back({r.time, trail::RowText(r),
                             QStringLiteral("%1 (%2, %3)").arg(r.user, r.station, r.program), change,
                             outage ? r.field : QString(), outage && r.description == trail::Outage::Begins});
        }
    } catch (const fb::Error&) {
    }
    return lines;
}

QString WriteOrderReport(const QString& path, const TAuftragskopf& order, const RecordTable& records,
                         const ChartSettings& settings, report::OrderEvaluation* evaluation,
                         const ReportExtras& extras) {
    QString criteriaError;
    const std::optional<report::ReportCriteria> criteria =
        extras.criteria ? extras.criteria : report::LoadCriteriaCatalog().find({}, &criteriaError);
    if (!criteria) return criteriaError;
    report::ReportContent content;
    content.order = order;
    content.evaluation = report::EvaluateOrder(records, order, *criteria, report::StorageCycleNames());
    content.productLine = qz::program().Produkinfo;
    content.created = QDateTime::currentDateTime();
    content.site = report::LoadReportSite();
    content.trail = extras.trail;
    content.createdBy = extras.createdBy.isEmpty() ? fb::ProcessIdentity().user : extras.createdBy;
    content.approvedBy = extras.approvedBy;

    // The charts as configured, with hours on the time axis, on white paper.
    ChartSettings s = settings;
    s.absoluteDate = false;
    s.chart = Qt::white;
    TChartPanel panel;
    panel.resize(kChartWidth, 4 * kChartHeight);
    panel.applySettings(s);
    panel.setCurves(&records, s);
    showFittedCurves(panel, s, order);
    std::vector<int> shown;
    const GroupFlags groups = GroupsOf(s.items);
    for (int c = 0; c < kCharts; ++c) {
        if (!groups[c]) continue;
        shown.push_back(c);
        content.chartTitles.push_back(s.titles[c]);
        QCPAxis* time = panel.chart(c)->xAxis;
        time->setTicks(true);
        time->setTickLabels(true);
        time->setLabel(QStringLiteral("Zeit [h]"));
        // Readable on paper: upright tick labels, enough of them that none stands alone.
        for (QCPAxis* axis : panel.chart(c)->axisRect()->axes()) {
            axis->setTickLabelRotation(0);
            axis->ticker()->setTickCount(8);
        }
        // Every axis names its quantity beside its unit.
        for (int a : {2 * c + 1, 2 * c + 2}) {
            const QString unit = s.axes[size_t(a - 1)].title;
            if (!unit.isEmpty() && !axisQuantity(a).isEmpty())
                panel.valueAxis(a)->setLabel(axisQuantity(a) + u' ' + BracketTitle(unit));
        }
    }
    // Room beside the plots for the value axes' labels and titles, the same on every chart so that
    // their time axes line up on the page.
    int left = 75, right = 75;
    for (int c : shown) {
        left = std::max(left, AxisRoom(panel.valueAxis(2 * c + 1)));
        right = std::max(right, AxisRoom(panel.valueAxis(2 * c + 2)));
    }
    for (int c : shown)
        panel.chart(c)->axisRect()->setMargins(QMargins(left, 0, right, 0));
    const std::unique_ptr<QCustomPlot> leakage = leakageChart(records, order, kChartWidth, 2 * kChartHeight);
    content.leakageChart = int(content.chartTitles.size());
    content.chartTitles.push_back(QStringLiteral("Sperrstrom je Position"));

    report::ReportPdf pdf(path, QStringLiteral("Prüfbericht ") + content.reportNumber(), content.productLine);
    if (!pdf.isOpen()) return pdf.error();
    QCPPainter painter;
    if (!painter.begin(pdf.device())) return QStringLiteral("Fehler beim Schreiben von %1").arg(path);
    painter.setMode(QCPPainter::pmVectorized);
    pdf.render(painter, content, [&](QPainter&, int chart, const QRectF& rect) {
        painter.translate(rect.topLeft());
        QCustomPlot* plot = chart == content.leakageChart ? leakage.get() : panel.chart(shown[size_t(chart)]);
        // The ticks are placed by the size the layout had before: lay it out at the page's size first,
        // or the axes get as few labels as an unsized chart has room for.
        QPicture layout;
        QCPPainter sizing(&layout);
        plot->toPainter(&sizing, int(rect.width()), int(rect.height()));
        sizing.end();
        plot->toPainter(&painter, int(rect.width()), int(rect.height()));
    });
    painter.end();
    if (!pdf.commit()) return pdf.error();
    if (evaluation) *evaluation = std::move(content.evaluation);
    return {};
}

} // namespace htrb::view
