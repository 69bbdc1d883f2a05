/*
 * Draws a curve straight from two borrowed column spans. setArrays trims both spans to a common
 * length, notes whether X ascends and caches the key and value ranges that the axes rescale to. On
 * each draw, linePoints maps the visible part to pixels in one of two ways. Dense sorted data is
 * reduced to at most four points per pixel column; otherwise every sample becomes a point, with a
 * corner inserted between neighbours when stairs are on. draw strokes the result as one polyline.
 */
#include "view/arraycurve.h"

#include <algorithm>

namespace htrb::view {
namespace {

// Lowest and highest value of a run: four independent lanes keep the processor busy; this loop is
// where a replot of long curves spends its time.
std::pair<double, double> extremes(const double* p, const double* end) {
    // Needs at least one value, since it reads *p at once; every lane starts at that value so
    // unused lanes cannot pull the result. linePoints only calls it with a non-empty run.
    double lo[4] = {*p, *p, *p, *p}, hi[4] = {*p, *p, *p, *p};
    for (; end - p >= 4; p += 4)
        for (int k = 0; k < 4; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    // The tail of fewer than four values goes through lane 0 only.
    for (; p != end; ++p) {
        lo[0] = std::min(lo[0], *p);
        hi[0] = std::max(hi[0], *p);
    }
    return {std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3])),
            std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]))};
}

} // namespace

TArrayCurve::TArrayCurve(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis) {
    setAntialiased(false);
}

void TArrayCurve::setArrays(std::span<const double> x, std::span<const double> y) {
    // Only pairs count: with 5 X values and 3 Y values the curve has 3 points.
    const size_t n = std::min(x.size(), y.size());
    x_ = x.first(n);
    y_ = y.first(n);
    // The visible span and the per-column reduction both rely on this; an empty span counts as
    // sorted.
    sorted_ = std::is_sorted(x_.begin(), x_.end());
    // On empty arrays the cached ranges keep their old values; the range getters then report no
    // range.
    if (n == 0) return;
    const auto [kmin, kmax] = std::minmax_element(x_.begin(), x_.end());
    const auto [vmin, vmax] = std::minmax_element(y_.begin(), y_.end());
    keyRange_ = QCPRange(*kmin, *kmax);
    valueRange_ = QCPRange(*vmin, *vmax);
}

QCPRange TArrayCurve::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    // Without points the stale keyRange_ is returned, but foundRange false makes the axis ignore
    // it.
    foundRange = !x_.empty();
    return keyRange_;
}

QCPRange TArrayCurve::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    foundRange = !y_.empty();
    return valueRange_;
}

std::pair<size_t, size_t> TArrayCurve::visibleSpan() const {
    // Binary search needs ascending X, so unsorted data is always taken whole.
    if (!sorted_ || x_.empty()) return {0, x_.size()};
    const QCPRange r = keyAxis()->range();
    // With x {0,1,2,3,4} and range 1.5 … 2.5, begin is 2 and end is 3; the widening below makes
    // them 1 and 4.
    size_t begin = size_t(std::lower_bound(x_.begin(), x_.end(), r.lower) - x_.begin());
    size_t end = size_t(std::upper_bound(x_.begin(), x_.end(), r.upper) - x_.begin());
    // One point beyond each edge so the line runs on to the border.
    if (begin > 0) --begin;
    if (end < x_.size()) ++end;
    return {begin, end};
}

QVector<QPointF> TArrayCurve::linePoints() const {
    QVector<QPointF> points;
    QCPAxis* kx = keyAxis();
    QCPAxis* vy = valueAxis();
    if (!kx || !vy || x_.empty()) return points;
    const auto [begin, end] = visibleSpan();
    // Linear axes: one multiply-add per point instead of an axis call.
    const double kx0 = kx->coordToPixel(0), kScale = kx->coordToPixel(1) - kx0;
    const double vy0 = vy->coordToPixel(0), vScale = vy->coordToPixel(1) - vy0;
    const int width = std::max(1, int(kx->axisRect()->width()));
    // Reduction only when X ascends, the key axis runs left to right in pixels, and there are more
    // than four points per column; with a plot 500 pixels wide that means over 2000 points. The
    // stair setting does not apply in this path.
    if (sorted_ && kScale > 0 && end - begin > size_t(4 * width)) {
        // Each pixel column gets the first, lowest, highest and last value of its points; the
        // column edges are found by binary search, so the only per-point work is min and max.
        points.reserve(4 * width + 4);
        const long firstColumn = std::lround(kx0 + kScale * x_[begin]);
        const long lastColumn = std::lround(kx0 + kScale * x_[end - 1]);
        size_t i = begin;
        for (long column = firstColumn; column <= lastColumn && i < end; ++column) {
            // The key value at the right border of this pixel column; lower_bound from i gives the
            // first point of the next column, so points i … j−1 fall in this one.
            const double edge = (double(column) + 0.5 - kx0) / kScale;
            const size_t j =
                column == lastColumn
                    ? end
                    : size_t(std::lower_bound(x_.begin() + i, x_.begin() + end, edge) - x_.begin());
            // A column with no points adds nothing, and the line then bridges it.
            if (j == i) continue;
            const auto [lo, hi] = extremes(y_.data() + i, y_.data() + j);
            const double px = double(column);
            points << QPointF(px, vy0 + vScale * y_[i]);
            // The lowest and highest values go between the first and last, so the vertical run
            // spans the column's full extent; a flat column adds only two points.
            if (lo != hi) points << QPointF(px, vy0 + vScale * lo) << QPointF(px, vy0 + vScale * hi);
            points << QPointF(px, vy0 + vScale * y_[j - 1]);
            i = j;
        }
        return points;
    }
    // Twice the point count leaves room for one stair corner per point.
    points.reserve(int(2 * (end - begin)));
    for (size_t i = begin; i < end; ++i) {
        const QPointF p(kx0 + kScale * x_[i], vy0 + vScale * y_[i]);
        // The corner repeats one coordinate of the previous point: from (10, 50) to (20, 30) it is
        // (20, 50) for steps and (10, 30) when inverted.
        if (stairs_ && !points.isEmpty()) {
            const QPointF prev = points.last();
            points << (inverted_ ? QPointF(prev.x(), p.y()) : QPointF(p.x(), prev.y()));
        }
        points << p;
    }
    return points;
}

void TArrayCurve::draw(QCPPainter* painter) {
    const QVector<QPointF> points = linePoints();
    // Fewer than two points give no line.
    if (points.size() < 2) return;
    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(points.constData(), int(points.size()));
}

void TArrayCurve::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->setPen(mPen);
    // The legend shows a plain horizontal stroke through the middle of its rectangle, in the
    // curve's pen.
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

} // namespace htrb::view
