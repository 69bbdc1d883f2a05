#pragma once
// German captions of the AUFTRAEGE columns, for every place that names a changed value to a person
// (the change trail view, the test report): "T_JUNCTION" → "Sollwert Tj [°C]".
#include <QString>

namespace htrb {

// The caption of a column (case does not matter); a column without one is returned as it is.
QString OrderColumnCaption(const QString& column);

} // namespace htrb
