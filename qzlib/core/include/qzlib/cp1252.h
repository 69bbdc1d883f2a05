#pragma once
// Text files of the system are single-byte Windows-1252 so they move between stations unchanged.
#include <QByteArray>
#include <QString>

namespace qz {
QString fromCp1252(const QByteArray& bytes);
// Characters outside the code page become '?'.
QByteArray toCp1252(const QString& text);
// The code-page byte of one character, or -1 when it has none.
int cp1252Code(QChar c);
} // namespace qz
