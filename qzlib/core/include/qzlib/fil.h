#pragma once
// File operations shared by every program (QZLIB_FIL).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace qz {

bool DeleteFileRetry(const QString& path);

// How writing a whole file ended; `error` names the step and the system's reason.
struct FileWriteResult {
    bool ok = true;
    QString error;
};
// Writes the file under a temporary name beside it, flushes it to the disk and renames it over
// the old one. Every step is checked (write, fsync, close, rename): on any failure the temporary
// file is removed and the old file stays as it was. Existing permissions are kept.
FileWriteResult WriteFileAtomic(const QString& path, const QByteArray& bytes);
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
