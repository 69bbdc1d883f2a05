/*
 * Turns display patterns into number text and reads typed numbers back against a field's limits.
 * ParseNumberPattern splits a pattern into a count of decimals and a trailing unit. FormatNumber,
 * the range text of a refused entry and ReadNumberEntry all use that split, and ReadNumberEntry
 * strips the same unit from the typed text before matching it. Output uses the decimal separator
 * from qz::formats(), while typed input is accepted only with a comma.
 */
#include "burndesk/displayformat.h"

#include <cmath>

#include "records/texts.h"

#include <qzlib/str.h>

#include <QRegularExpression>

namespace htrb::desk {

// Only the part before the first ';' counts, so a negative section never changes the result. A '0'
// or '#' after the '.' adds one decimal, digits before it and ',' are skipped, and the first other
// character ends the number part: ",0.00 h" gives 2 decimals and the unit " h".
NumberPattern ParseNumberPattern(const QString& pattern) {
    const QString section = pattern.section(u';', 0, 0);
    NumberPattern p;
    int i = 0;
    bool afterPoint = false;
    for (; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'.')
            afterPoint = true;
        else if (c == u'0' || c == u'#')
            p.decimals += afterPoint ? 1 : 0;
        else if (c != u',')
            break;
    }
    // The unit keeps its leading blank, so FormatNumber writes "12,50 h" and not "12,50h".
    p.unit = section.mid(i);
    return p;
}

QString FormatNumber(const QString& pattern, double value) {
    const NumberPattern p = ParseNumberPattern(pattern);
    // QString::number rounds to the pattern's decimals and always writes '.', which is swapped for
    // the configured separator next; the ',' of a pattern adds no thousands grouping, so 1000
    // stays "1000".
    QString text = QString::number(value, 'f', p.decimals);
    text.replace(u'.', qz::formats().decimalSeparator);
    return text + p.unit;
}

namespace {

QString rangeText(const NumberField& field) {
    const auto bound = [&](double v) { return FormatNumber(field.pattern, v); };
    // A maximum at or above kNoUpperLimit names only the lower bound.
    if (field.max >= kNoUpperLimit) return QStringLiteral("Erlaubt sind Werte ab %1.").arg(bound(field.min));
    return QStringLiteral("Erlaubt sind Werte von %1 bis %2.").arg(bound(field.min), bound(field.max));
}

} // namespace

// Empty or blank input is no value and no notice for a nullable field, and a notice otherwise.
NumberEntry ReadNumberEntry(const QString& typed, const NumberField& field) {
    QString text = typed.trimmed();
    if (text.isEmpty()) {
        if (field.nullable) return {};
        return {std::nullopt, QStringLiteral("Bitte einen Wert eingeben.")};
    }
    // The unit is trimmed and matched case-insensitively, so with pattern ",0.0 mA" both "12,5 mA"
    // and "12,5ma" are read as "12,5".
    const QString unit = ParseNumberPattern(field.pattern).unit.trimmed();
    if (!unit.isEmpty() && text.endsWith(unit, Qt::CaseInsensitive))
        text = text.chopped(unit.size()).trimmed();
    // Accepts an optional sign, then digits with an optional comma part, or a bare comma fraction
    // such as ",5"; a point, an exponent or a thousands mark is refused with the example notice.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(,\\d*)?|,\\d+)$"));
    if (!number.match(text).hasMatch())
        return {std::nullopt,
                QStringLiteral("\u201E%1\u201C ist keine Zahl. Bitte mit Dezimalkomma eingeben, z. B. 12,5.")
                    .arg(typed.trimmed())};
    bool ok = false;
    const double v = QString(text).replace(u',', u'.').toDouble(&ok);
    // A digit string too long for a double becomes infinite and is refused here, not by the range
    // check.
    if (!ok || !std::isfinite(v))
        return {std::nullopt, QStringLiteral("\u201E%1\u201C ist keine Zahl.").arg(typed.trimmed())};
    // Only ranged fields are checked, and the value in the notice is shown with the field's own
    // pattern.
    if (field.ranged && (v < field.min || v > field.max))
        return {std::nullopt, QStringLiteral("%1 liegt au\u00DFerhalb des Bereichs. %2")
                                  .arg(FormatNumber(field.pattern, v), rangeText(field))};
    return {v, {}};
}

// Null or non-numeric values give empty text, a number with a known mode gives that mode's name,
// and any other number is shown as it was stored, e.g. 7 as "7".
QString ControlModeDisplay(const QVariant& value) {
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (value.isNull() || !ok) return {};
    if (const std::optional<ControlMode> mode = ControlModeOf(number)) return ControlModeText(*mode);
    return value.toString().trimmed();
}

} // namespace htrb::desk
