#include "view/orderreport.h"

#include "view/chartpanel.h"
#include "view/report/document.h"

#include <fb/session.h>
#include <qzlib/init.h>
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

} // namespace

std::vector<report::TrailLine> ReportTrail(fb::Connection& connection, int orderKey) {
    std::vector<report::TrailLine> lines;
    try {
        for (const trail::Row& r : trail::ReadOrderTrail(connection, orderKey)) {
            // Commands and back-fills are listed as they are; every other entry changed the order.
            const bool change = r.kind != QLatin1String("BEFEHL") && r.kind != QLatin1String("NACHTRAG");
            lines.push_back({r.time, trail::RowText(r),
                             QStringLiteral("%1 (%2, %3)").arg(r.user, r.station, r.program), change});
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
    }

    report::ReportPdf pdf(path, QStringLiteral("Prüfbericht ") + content.reportNumber(), content.productLine);
    if (!pdf.isOpen()) return pdf.error();
    QCPPainter painter;
    if (!painter.begin(pdf.device())) return QStringLiteral("Fehler beim Schreiben von %1").arg(path);
    painter.setMode(QCPPainter::pmVectorized);
    pdf.render(painter, content, [&](QPainter&, int chart, const QRectF& rect) {
        painter.translate(rect.topLeft());
        panel.chart(shown[size_t(chart)])->toPainter(&painter, int(rect.width()), int(rect.height()));
    });
    painter.end();
    if (!pdf.commit()) return pdf.error();
    if (evaluation) *evaluation = std::move(content.evaluation);
    return {};
}

} // namespace htrb::view
