// The charts as an operator reads them: tick labels of every shown axis distinct, apart and with
// the decimals their step needs; axis titles and labels inside the chart.
#include "uisite.h"

#include "view/valueticker.h"

using namespace viewtest;

namespace {

// Order 2 (M200): small gate currents, 1200 V blocking voltage, temperatures around 140 °C.
void addSmallValueRecords(TDMhtrb& dm) {
    for (int n = 1; n <= 30; ++n) {
        TMessdaten r = Record(2, n);
        r.U_DRM = 1200 + n / 10.0;
        r.Ig_pos[0] = 0.0004 * n;
        r.ug_pos[0] = 15 + 0.01 * n;
        for (int p = 0; p < 9; ++p)
            r.TC[p] = 140 + 0.1 * n;
        ASSERT_EQ(dm.BackfillRecord(r).status, htrb::StoreStatus::Stored);
    }
}

struct Shown {
    int axis;
    QCPAxis* a;
};

} // namespace

TEST(StepDecimals, AsManyAsTheStepNeeds) {
    const struct {
        double step;
        int decimals;
    } cases[] = {{20, 0}, {5, 0}, {0.5, 1}, {0.25, 2}, {0.005, 3}, {0.0001, 4}, {2.5e-7, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(StepDecimals(c.step), c.decimals) << c.step;
}

TEST(CoarsenStep, FewerTicksUntilTheyFit) {
    const struct {
        double step, range;
        int maxTicks;
        double coarse;
    } cases[] = {{5, 30, 10, 5}, {5, 100, 10, 10}, {5, 400, 10, 50}, {0.001, 0.012, 3, 0.005}, {1, 0, 3, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CoarsenStep(c.step, c.range, c.maxTicks), c.coarse) << c.step << " " << c.range;
}

TEST(Charts, AxisLabelsAreDistinctApartAndInside) {
    UiSite s;
    addSmallValueRecords(s.dm);
    ChartSettings wanted = s.main->settings();
    wanted.axes[2].ticks = 5; // "Ticks 5" on the temperature axis, format "#,##0.###"
    s.main->previewSettings(wanted, false);
    s.main->chooseOrder("M200");
    TChartPanel* charts = s.main->charts();
    for (int c = 0; c < kCharts; ++c)
        charts->chart(c)->replot();
    const auto [left, right] = charts->sideMargins();
    for (int number : {1, 2, 3, 7, 8}) {
        SCOPED_TRACE(number);
        QCPAxis* axis = charts->valueAxis(number);
        const QVector<QString> labels = axis->tickVectorLabels();
        const QVector<double> ticks = axis->tickVector();
        ASSERT_GE(labels.size(), 2);
        const int fontHeight = QFontMetrics(axis->tickLabelFont()).height();
        int widest = 0;
        for (int i = 0; i < labels.size(); ++i) {
            widest = std::max(widest, QFontMetrics(axis->tickLabelFont()).horizontalAdvance(labels[i]));
            EXPECT_FALSE(labels[i].contains('.')) << "no thousands separator: " << labels[i].toStdString();
            if (i == 0) continue;
            EXPECT_NE(labels[i], labels[i - 1]) << "equal neighbours";
            EXPECT_GE(std::abs(axis->coordToPixel(ticks[i]) - axis->coordToPixel(ticks[i - 1])), fontHeight)
                << labels[i - 1].toStdString() << " and " << labels[i].toStdString() << " overlap";
        }
        // Labels, ticks and the turned title fit into the margin on the axis's side.
        const int room = (number % 2 == 1) ? left : right;
        EXPECT_GE(room, widest + QFontMetrics(axis->labelFont()).height() + axis->tickLabelPadding())
            << axis->label().toStdString();
    }
    // Temperatures with up to three decimals show as many as the step needs: "140", not "140,000".
    for (const QString& l : charts->valueAxis(3)->tickVectorLabels())
        EXPECT_FALSE(l.endsWith(",000")) << l.toStdString();
}
