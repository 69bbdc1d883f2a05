#pragma once
// Tick marks and labels of the charts' axes: the step is the configured increment (or a round one)
// made coarser until the labels no longer touch, and every label shows as many decimals as the
// step needs, at least those its value format asks for.
#include <QString>
#include <qcustomplot.h>

namespace htrb::view {

// Decimals a tick step needs so that neighbouring labels differ (0 … 9).
int StepDecimals(double step);
// The smallest step from {1, 2, 5} × 10^k × `step` that places at most `maxTicks` ticks on `range`.
double CoarsenStep(double step, double range, int maxTicks);

class TValueTicker : public QCPAxisTicker {
public:
    // `fixedStep` 0: a round step of the ticker's own; `format` a value format such as "#,##0.00".
    TValueTicker(QCPAxis* axis, double fixedStep, const QString& format);
    double fixedStep() const { return fixedStep_; }
    int labelDecimals() const { return decimals_; }

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    int maxTicks() const;
    QCPAxis* axis_;
    double fixedStep_;
    int minDecimals_;
    int decimals_ = 0;
};

} // namespace htrb::view
