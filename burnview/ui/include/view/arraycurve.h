#pragma once
// A chart curve that draws straight from the loaded column arrays: no copy of the points, and
// only as many line segments as the chart has pixel columns (first, lowest, highest and last
// value of each column), so a replot stays fast with hundreds of thousands of points.
#include <qcustomplot.h>
#include <span>

namespace htrb::view {

class TArrayCurve : public QCPAbstractPlottable {
    Q_OBJECT
public:
    TArrayCurve(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // The arrays must outlive the curve or be replaced before they go.
    void setArrays(std::span<const double> x, std::span<const double> y);
    void clearArrays() { setArrays({}, {}); }
    int pointCount() const { return int(x_.size()); }
    // Steps: horizontal then vertical; inverted: vertical then horizontal.
    void setStairs(bool on, bool inverted) {
        stairs_ = on;
        inverted_ = inverted;
    }

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

    // The polyline the curve draws for the current axis ranges (exposed for tests).
    QVector<QPointF> linePoints() const;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    std::pair<size_t, size_t> visibleSpan() const;
    std::span<const double> x_, y_;
    QCPRange keyRange_, valueRange_;
    bool sorted_ = true;
    bool stairs_ = true, inverted_ = true;
};

} // namespace htrb::view
