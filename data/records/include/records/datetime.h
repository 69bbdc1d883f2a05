#pragma once
// Date-time numbers as the records, the database procedures and the dump files carry them:
// days since 30.12.1899, the time of day as the fraction.
#include <QDateTime>

namespace htrb {

double DateTimeToNumber(const QDateTime& t);
QDateTime NumberToDateTime(double number);
// The year of a date-time number (2099 marks a missing date).
int YearOfNumber(double number);

} // namespace htrb
