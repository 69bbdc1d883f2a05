#pragma once
// Display texts of the raw-data grid and the archive: number patterns and the grid's columns.
#include "view/recordtable.h"
#include <QString>
#include <vector>

namespace htrb::view {

// A number pattern: "0" after "." is a decimal always shown, "#" one shown when not zero; the text
// after the number part is a unit suffix (",0.0 °C", "0.000 mA", "#,##0.00"). Decimal separator
// from the process formats; "," asks for grouping, and the thousands separator is empty.
QString FormatPattern(const QString& pattern, double value);

enum class CellKind {
    DateTime,    // "dd.mm.yyyy hh.nn.ss"
    Plain,       // integers as they are, texts as they are
    Number,      // a number pattern (the grid's number columns)
    ControlMode, // REGELMODUS: the control mode text
    Active,      // "Aktiv" for 1, else empty
};

struct GridColumn {
    QString name; // caption = MESSDATEN column
    int column;   // index in RecordTable
    CellKind kind;
    QString pattern; // for Number (and ZEIT_STD's plain display)
};

// The grid's columns in design order: every MESSDATEN column but AUFTRAGKEY.
const std::vector<GridColumn>& GridColumns();

QString CellText(const RecordTable& table, const GridColumn& column, int row);

// The decimals an export writes into a float cell's number format: 2 for the grid's number
// columns, 0 for the plain ZEIT_STD column.
int ExportDecimals(const ColumnDef& column);

} // namespace htrb::view
