#pragma once
// Reading the change trail of an order, for the programs' views and the report.
#include "fb/db.h"
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace htrb::trail {

struct Row {
    QDateTime time;    // when it happened
    QDateTime written; // when the database took it (later than time for an entry held back)
    QString kind;      // NEU, KOPIERT, GEAENDERT, GELOESCHT, BEFEHL, NACHTRAG
    QString messnr, strand;
    QString field; // the changed column, the command or the back-fill's file
    QString oldValue, newValue, description;
    QString user, station, program;
};

// The trail of an order, oldest first (also when the order is deleted). Throws fb::Error; a
// database without the trail table gives none.
std::vector<Row> ReadOrderTrail(fb::Connection& connection, int orderKey);
// The last change of the order's values (new, copied or changed), if any.
std::optional<Row> LastChange(fb::Connection& connection, int orderKey);

// German words for the kinds, and an old or new value as a person reads it (numbers without the
// engine's trailing zeros, with a decimal comma).
QString KindText(const QString& kind);
QString ValueText(const QString& stored);
// "geändert: T_JUNCTION 150 → 175", "Befehl: Stopp", …: one line for a view or the report.
QString RowText(const Row& row);

// "zuletzt geändert am 14.12.2026 21:40 von mueller (PRUEF-03, burndesk)"; empty when the trail holds
// no change of the order or cannot be read.
QString LastChangeText(fb::Connection& connection, int orderKey);

// The trail as a table for a view: a header and one line of cells per row.
QStringList TableHeader();
QStringList TableCells(const Row& row);

} // namespace htrb::trail
