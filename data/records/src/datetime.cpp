#include "records/datetime.h"

#include <cmath>

namespace htrb {
namespace {
const qint64 kDay0 = QDate(1899, 12, 30).toJulianDay();
constexpr double kMsPerDay = 86400000.0;
} // namespace

double DateTimeToNumber(const QDateTime& t) {
    const double days = double(t.date().toJulianDay() - kDay0);
    return days + t.time().msecsSinceStartOfDay() / kMsPerDay;
}

QDateTime NumberToDateTime(double number) {
    // Round to whole milliseconds first so 0.99999999 of a day does not lose a second.
    const auto totalMs = qint64(std::llround(number * kMsPerDay));
    const qint64 dayMs = qint64(kMsPerDay);
    qint64 days = totalMs / dayMs;
    qint64 ms = totalMs % dayMs;
    if (ms < 0) {
        ms += dayMs;
        --days;
    }
    return QDateTime(QDate::fromJulianDay(kDay0 + days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

int YearOfNumber(double number) {
    return NumberToDateTime(number).date().year();
}

} // namespace htrb
