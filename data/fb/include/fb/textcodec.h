#pragma once
// The connection character set is WIN1252: texts travel as single bytes of that code page.
#include <QByteArray>
#include <QString>

namespace htrb::fb {

QByteArray ToWin1252(const QString& text); // characters outside the code page become '?'
QString FromWin1252(const char* data, int length);

} // namespace htrb::fb
