/*
 * Checks TArrayCurve's point reduction. With many points, linePoints keeps only a few points per
 * pixel column but still both extremes of every column. With few points it draws steps in either
 * direction, and the key and value ranges come from the data.
 */
#include "view/arraycurve.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

using htrb::view::TArrayCurve;

namespace {

struct Plot {
    // replot lays out the axis rect, which gives coordToPixel and axisRect()->width() real sizes.
    Plot() {
        plot.resize(600, 300);
        plot.xAxis->setRange(0, 1000);
        plot.yAxis->setRange(-2, 2);
        plot.replot(); // lays out the axis rect
    }
    QCustomPlot plot;
};

} // namespace

TEST(ArrayCurve, ManyPointsKeepEveryColumnsExtremes) {
    Plot p;
    std::vector<double> x(100000), y(100000);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = i / 100.0;
        // Keys run from 0 to 999.99, so each pixel column spans far more than 11 samples and holds
        // both a +1.5 and a -1.5 sample.
        y[i] = (i % 7 == 3) ? 1.5 : (i % 11 == 5 ? -1.5 : 0.0); // narrow spikes both ways
    }
    auto* curve = new TArrayCurve(p.plot.xAxis, p.plot.yAxis);
    curve->setArrays(x, y);
    const QVector<QPointF> points = curve->linePoints();
    const int width = p.plot.axisRect()->width();
    // At most four points per pixel column, plus a few at the ends.
    EXPECT_LE(points.size(), 4 * width + 4);
    const double top = p.plot.yAxis->coordToPixel(1.5), bottom = p.plot.yAxis->coordToPixel(-1.5);
    // Every pixel column that holds points shows both spikes.
    std::map<int, std::pair<bool, bool>> seen;
    for (const QPointF& pt : points) {
        auto& s = seen[int(pt.x())];
        s.first = s.first || std::abs(pt.y() - top) < 0.5;
        s.second = s.second || std::abs(pt.y() - bottom) < 0.5;
    }
    // Allows a column or two at the edges to stay empty.
    EXPECT_GE(int(seen.size()), width - 2);
    for (const auto& [column, spikes] : seen) {
        EXPECT_TRUE(spikes.first) << column;
        EXPECT_TRUE(spikes.second) << column;
    }
}

TEST(ArrayCurve, FewPointsAreDrawnAsSteps) {
    Plot p;
    const std::vector<double> x{100, 200, 300}, y{0, 1, -1};
    auto* curve = new TArrayCurve(p.plot.xAxis, p.plot.yAxis);
    curve->setArrays(x, y);
    auto px = [&](double v) { return p.plot.xAxis->coordToPixel(v); };
    auto py = [&](double v) { return p.plot.yAxis->coordToPixel(v); };
    // Non-inverted steps hold a value until the next key and then jump, so (100,0) goes on to
    // (200,0) and then (200,1). Inverted steps jump at the current key first, so (100,0) goes on
    // to (100,1) and then (200,1).
    const struct {
        bool inverted;
        QVector<QPointF> expected;
    } cases[] = {
        {false, {{px(100), py(0)}, {px(200), py(0)}, {px(200), py(1)}, {px(300), py(1)}, {px(300), py(-1)}}},
        {true, {{px(100), py(0)}, {px(100), py(1)}, {px(200), py(1)}, {px(200), py(-1)}, {px(300), py(-1)}}},
    };
    for (const auto& c : cases) {
        curve->setStairs(true, c.inverted);
        EXPECT_EQ(curve->linePoints(), c.expected) << c.inverted;
    }
    bool found = false;
    // The ranges cover the data, keys 100 to 300 and values -1 to 1, not the axis ranges set in
    // the fixture.
    EXPECT_EQ(curve->getKeyRange(found), QCPRange(100, 300));
    EXPECT_EQ(curve->getValueRange(found), QCPRange(-1, 1));
}
