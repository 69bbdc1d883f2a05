#pragma once
// Display formats of the order editor: number patterns such as ",0.0 mA" (grouping asked by ",",
// digits "0", "." the decimal separator, then the unit) and the control-mode texts of the grid.
#include <QString>
#include <QVariant>

namespace htrb::desk {

struct NumberPattern {
    int decimals = 0;
    QString unit; // text after the number, blank included
};
// The positive section of a pattern ("…;-…" sections share decimals and unit).
NumberPattern ParseNumberPattern(const QString& pattern);
// The value with the program's decimal separator; no grouping, the thousands separator is empty.
QString FormatNumber(const QString& pattern, double value);

// REGELMODUS in the grid: 0, 1, 2 as their mode texts, other numbers unchanged, no number empty.
QString ControlModeDisplay(const QVariant& value);

} // namespace htrb::desk
