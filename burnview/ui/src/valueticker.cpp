#include "view/valueticker.h"

#include <qzlib/str.h>

#include <cmath>

namespace htrb::view {

namespace {

// Decimals a value format always shows ("0" after the point); "#" digits are shown as needed.
int formatDecimals(const QString& format) {
    const int point = format.indexOf(u'.');
    int n = 0;
    for (int i = point + 1; point >= 0 && i < format.size() && format[i] == u'0'; ++i)
        ++n;
    return n;
}

} // namespace

int StepDecimals(double step) {
    step = std::abs(step);
    for (int d = 0; d < 9; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::round(scaled) >= 1 && std::abs(scaled - std::round(scaled)) < 1e-6 * scaled) return d;
    }
    return 9;
}

double CoarsenStep(double step, double range, int maxTicks) {
    if (!(step > 0) || !(range > 0) || maxTicks < 1) return step;
    for (double decade = 1; decade < 1e12; decade *= 10)
        for (double factor : {1.0, 2.0, 5.0})
            if (range / (step * factor * decade) <= maxTicks) return step * factor * decade;
    return step;
}

TValueTicker::TValueTicker(QCPAxis* axis, double fixedStep, const QString& format)
    : axis_(axis), fixedStep_(fixedStep > 0 ? fixedStep : 0), minDecimals_(formatDecimals(format)) {}

int TValueTicker::maxTicks() const {
    // Labels of a vertical axis stand one above the other, those of the time axis are turned by
    // 90 degrees: either way one label takes its font's height along the axis, with some room.
    const int length =
        axis_->orientation() == Qt::Vertical ? axis_->axisRect()->height() : axis_->axisRect()->width();
    const int label = QFontMetrics(axis_->tickLabelFont()).height();
    return std::max(2, int(length / (1.8 * label)));
}

double TValueTicker::getTickStep(const QCPRange& range) {
    const double wanted = fixedStep_ > 0 ? fixedStep_ : QCPAxisTicker::getTickStep(range);
    const double step = CoarsenStep(wanted, range.size(), maxTicks());
    decimals_ = std::max(minDecimals_, StepDecimals(step));
    return step;
}

QString TValueTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    if (std::abs(tick) < 0.5 * std::pow(10.0, -decimals_)) tick = 0; // no "-0,00" at the origin
    return QString::number(tick, 'f', decimals_).replace(u'.', qz::formats().decimalSeparator);
}

} // namespace htrb::view
