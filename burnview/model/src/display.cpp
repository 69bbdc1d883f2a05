/*
 * Turns the numbers of a RecordTable into the texts of the raw-data grid. FormatPattern reads a
 * number pattern into minimum and maximum decimals plus a suffix, formats with the process decimal
 * separator and drops the sign of a value that shows as zero. The grid column table is built once
 * in design order, each column bound to its RecordTable index and a CellKind. CellText then picks
 * the conversion from that kind, unless the column holds text.
 */
#include "view/display.h"

#include <qzlib/str.h>
#include <records/datetime.h>
#include <records/texts.h>

#include <algorithm>
#include <cmath>

namespace htrb::view {

namespace {

struct Pattern {
    int minDecimals = 0, maxDecimals = 0;
    QString suffix;
};

// Commas and digits before the point only mark the number part; after the point "0" raises both
// counts and "#" only the maximum. The first other character ends it and the rest, leading space
// included, is the suffix: ",0.000 mA" gives 3, 3, " mA"; "#,##0.###" gives 0, 3 and no suffix.
Pattern parse(const QString& pattern) {
    Pattern p;
    int i = 0;
    bool afterPoint = false;
    for (; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u',')
            continue;
        else if (c == u'.')
            afterPoint = true;
        else if (c == u'0' && afterPoint)
            ++p.minDecimals, ++p.maxDecimals;
        else if (c == u'#' && afterPoint)
            ++p.maxDecimals;
        else if (c != u'0' && c != u'#')
            break;
    }
    p.suffix = pattern.mid(i);
    return p;
}

} // namespace

QString FormatPattern(const QString& pattern, double value) {
    const Pattern p = parse(pattern);
    // Rounds at the maximum decimals; the loop below drops trailing zeros down to the minimum:
    // "#,##0.###" with 1234.5 gives "1234.500", then "1234.5".
    QString text = QString::number(std::abs(value), 'f', p.maxDecimals);
    int point = text.indexOf(u'.');
    if (point >= 0) {
        int end = text.size();
        while (end - point - 1 > p.minDecimals && text[end - 1] == u'0')
            --end;
        if (end - point - 1 == 0) --end; // no decimals left: no separator either
        text.truncate(end);
    }
    point = text.indexOf(u'.');
    QString whole = point >= 0 ? text.left(point) : text;
    const QString fraction = point >= 0 ? text.mid(point + 1) : QString();
    // "," asks for grouping, but the program's thousands separator is empty: digits stay together.
    const QChar decimal = qz::formats().decimalSeparator;
    QString result = whole;
    if (!fraction.isEmpty()) result += decimal + fraction;
    // "-0,0" is not shown: only a value that still has a digit other than 0 keeps its sign.
    const bool negative = value < 0 && std::any_of(result.begin(), result.end(),
                                                   [](QChar c) { return c >= u'1' && c <= u'9'; });
    return (negative ? QStringLiteral("-") : QString()) + result + p.suffix;
}

namespace {

// Each index comes from RecordColumnIndex, so a name RecordColumns lacks gets -1; per-position
// columns get 01 … 09 after their prefix.
std::vector<GridColumn> buildGrid() {
    std::vector<GridColumn> grid;
    auto add = [&](const QString& name, CellKind kind, const QString& pattern = {}) {
        grid.push_back({name, RecordColumnIndex(name), kind, pattern});
    };
    auto positions = [&](const char* prefix, const char* pattern) {
        for (int p = 1; p <= 9; ++p)
            add(QString::fromLatin1(prefix) + QStringLiteral("%1").arg(p, 2, 10, QChar(u'0')),
                CellKind::Number, QString::fromUtf8(pattern));
    };
    add("ZEITPUNKT", CellKind::DateTime);
    add("SATZNR", CellKind::Plain);
    // Plain with a pattern, so CellText shows four fixed decimals: 1.5 becomes "1", the separator,
    // "5000".
    add("ZEIT_STD", CellKind::Plain, "0.0000");
    add("EREIGNIS", CellKind::Plain);
    add("STATUS", CellKind::Plain);
    add("REGELMODUS", CellKind::ControlMode);
    add("EINREGELBETRIEB", CellKind::Active);
    add("TRENDBEACHTEN", CellKind::Active);
    positions("TC_", ",0.0 °C");
    for (const char* c : {"I_DRM_SUM", "I_RRM_SUM", "I_MON_POS", "I_MON_NEG"})
        add(c, CellKind::Number, ",0.000 mA");
    for (const char* c : {"U_DRM", "U_RRM", "U_MON_POS", "U_MON_NEG"})
        add(c, CellKind::Number, ",0.0 V");
    positions("I_DRM_", ",0.000 mA");
    positions("I_RRM_", ",0.000 mA");
    positions("UG_POS_", ",0.00 V");
    positions("UG_NEG_", ",0.00 V");
    positions("IG_POS_", ",0.00 mA");
    positions("IG_NEG_", ",0.00 mA");
    for (const char* prefix : {"TJ_NEG_", "TD_NEG_", "TJ_POS_", "TD_POS_", "TCSOLL_"})
        positions(prefix, ",0.0 °C");
    positions("ITREND_POS_", "0.000 mA");
    positions("ITREND_NEG_", "0.000 mA");
    return grid;
}

// The cast cuts integer columns to a whole number; other values use up to 15 significant digits
// with "." replaced by the process separator.
QString plainNumber(const ColumnDef& def, double v) {
    if (def.type == ColumnType::Integer) return QString::number(qint64(v));
    return QString::number(v, 'g', 15).replace(u'.', qz::formats().decimalSeparator);
}

} // namespace

const std::vector<GridColumn>& GridColumns() {
    static const std::vector<GridColumn> grid = buildGrid();
    return grid;
}

// A text column returns its text whatever the kind says; every other column is read as a number
// and converted by kind.
QString CellText(const RecordTable& table, const GridColumn& column, int row) {
    const ColumnDef& def = table.column(column.column);
    if (def.type == ColumnType::Text) return table.text(column.column, row);
    const double v = table.number(column.column, row);
    switch (column.kind) {
    case CellKind::DateTime:
        return NumberToDateTime(v).toString(QStringLiteral("dd.MM.yyyy HH.mm.ss"));
    case CellKind::Number:
        return FormatPattern(column.pattern, v);
    case CellKind::ControlMode:
        // A code ControlModeOf does not know is shown as the bare number, not as another mode's
        // text.
        if (const std::optional<ControlMode> mode = ControlModeOf(v)) return ControlModeText(*mode);
        return plainNumber(def, v);
    case CellKind::Active:
        // Only exactly 1 shows; 0 or any other value gives an empty cell.
        return v == 1 ? QStringLiteral("Aktiv") : QString();
    case CellKind::Plain:
        return column.pattern.isEmpty() ? plainNumber(def, v) : FormatPattern(column.pattern, v);
    }
    return {};
}

int ExportDecimals(const ColumnDef& column) {
    if (column.type != ColumnType::Float) return 0;
    return column.name == QLatin1String("ZEIT_STD") ? 0 : 2;
}

} // namespace htrb::view
