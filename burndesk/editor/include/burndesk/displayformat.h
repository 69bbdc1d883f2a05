#pragma once
// Display formats of the order editor: number patterns such as ",0.0 mA" (grouping asked by ",",
// digits "0", "." the decimal separator, then the unit) and the control-mode texts of the grid.
#include <QString>
#include <QVariant>
#include <optional>

namespace htrb::desk {

struct NumberPattern {
    int decimals = 0;
    QString unit; // text after the number, blank included
};
// The positive section of a pattern ("…;-…" sections share decimals and unit).
NumberPattern ParseNumberPattern(const QString& pattern);
// The value with the program's decimal separator; no grouping, the thousands separator is empty.
QString FormatNumber(const QString& pattern, double value);

// A number field of the detail panel: its display pattern, range, null text and whether it may
// be empty.
struct NumberField {
    QString pattern;
    bool ranged = false;
    double min = 0, max = 0;
    QString nullText;
    bool nullable = false;
};
inline constexpr double kNoUpperLimit = 1e12;

// What the operator typed into a number field: a number with the decimal comma (the field's unit
// may follow), within the range; or empty where the field may be empty (value then unset).
// Anything else (exponents, "nan", a decimal point that reads as a thousands separator here, a
// value outside the range) is refused with the German reason in `error`.
struct NumberEntry {
    std::optional<double> value;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
NumberEntry ReadNumberEntry(const QString& text, const NumberField& field);

// REGELMODUS in the grid: 0, 1, 2 as their mode texts, other numbers unchanged, no number empty.
QString ControlModeDisplay(const QVariant& value);

} // namespace htrb::desk
