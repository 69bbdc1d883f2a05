#pragma once
// File operations shared by every program (QZLIB_FIL).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace qz {

bool DeleteFileRetry(const QString& path);
void FindFiles(QStringList& list, const QString& pathWithMask, bool recursive);
// Copies a file, expanding it on the way when it is in the LZ (SZDD) compressed format.
bool CopyFileExpand(const QString& source, const QString& target);

bool IsSzdd(const QByteArray& data);
// Expands an SZDD file image; empty optional when the data is damaged.
std::optional<QByteArray> ExpandSzdd(const QByteArray& data);

// Joins a directory and a name with the native separator; either separator is accepted in `dir`.
QString JoinPath(const QString& dir, const QString& name);
// Makes a configured path usable on this platform ("\" and "/" both accepted).
QString NativePath(const QString& path);

} // namespace qz
