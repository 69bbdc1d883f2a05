#pragma once
// The orders the evaluation window chooses from and the order row it shows and archives.
#include <QString>
#include <QStringList>
#include <fb/db.h>
#include <vector>

namespace htrb::view {

// Every order number, sorted.
QStringList OrderNumbers(fb::Connection& connection);

// One AUFTRAEGE column of an order row as the archive writes it.
struct OrderColumnText {
    QString name;
    QString text;
};
// The columns of the order row in table order, each value as text: numbers with the process
// decimal separator, dates as "dd.mm.yyyy", null as empty. Empty when the key has no row.
std::vector<OrderColumnText> OrderRowTexts(fb::Connection& connection, int auftragkey);

} // namespace htrb::view
