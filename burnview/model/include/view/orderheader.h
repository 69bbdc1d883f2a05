#pragma once
// The order header as the evaluation window and the test report show it: caption and text of
// every display, and the set temperature that belongs to the order's temperature control mode.
#include "view/orders.h"
#include <QString>
#include <functional>

#include <records/auftragskopf.h>
#include <vector>

namespace htrb::view {

struct HeaderField {
    QString caption; // as the window shows it, sub-scripts as <SUB> markup
    std::function<QString(const TAuftragskopf&)> text;
};

// The read-only displays of the header, in their order.
const std::vector<HeaderField>& OrderHeaderFields();

// A display's text: a stored column as the row holds it (a status the program does not know is
// shown as it is, not as another), else from the order record.
QString HeaderText(const HeaderField& field, const TAuftragskopf& h, const std::vector<OrderColumnText>& row);

struct SetTemperature {
    QString caption; // "T<sub>c</sub>", "T<sub>j</sub>", "T<sub>d</sub>"; empty for an unknown mode
    QString text;
};
SetTemperature SetTemperatureOf(const TAuftragskopf& h);

// A caption without its markup: "i <SUB> max</SUB> sum" → "i max sum".
QString PlainCaption(const QString& caption);

} // namespace htrb::view
