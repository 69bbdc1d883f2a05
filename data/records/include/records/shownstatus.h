#pragma once
// The status texts a stored order may show: the ten of today and those older versions wrote.
#include <QStringList>

namespace htrb {

const QStringList& ShownStatusTexts();

} // namespace htrb
