/*
 * Provides file helpers: path normalising and joining, deletion with retries and posted notices,
 * search by mask, expansion of a compressed file format, atomic writes and a copy that ties these
 * together. CopyFileExpand expands variables in both names, reads the whole source, and expands it
 * when the signature matches. It then hands the bytes to WriteFileAtomic, so a failed copy leaves
 * the target as it was. On Unix the atomic write goes through a temporary file, fsync and rename.
 * On other systems QSaveFile does the same job.
 */
#include "qzlib/fil.h"

#include "qzlib/ini.h"
#include "qzlib/msg.h"
#include "qzlib/str.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qz {

QString NativePath(const QString& path) {
    QString p = path;
#ifndef Q_OS_WIN
    // Backslashes from configuration texts become slashes first, so on Unix "a\b\c" ends up as
    // "a/b/c".
    p.replace(u'\\', u'/');
#endif
    return QDir::toNativeSeparators(p);
}

QString JoinPath(const QString& dir, const QString& name) {
    QString d = NativePath(dir);
    // Trailing separators are dropped so only one separates the folder from the name. For example,
    // "/tmp//" and "x" give "/tmp/x". A one-character folder is kept as it is.
    while (d.endsWith(QDir::separator()) && d.size() > 1)
        d.chop(1);
    return d + QDir::separator() + name;
}

namespace {
// Windows attribute bits, so the notices read as the operators know them.
quint16 fileAttributes(const QString& path) {
    const QFileInfo fi(path);
    quint16 a = 0;
    // The read-only bit is set only for an entry that exists, so a missing file shows no read-only
    // flag in the notice.
    if (fi.exists() && !fi.isWritable()) a |= 0x01;
    if (fi.isHidden()) a |= 0x02;
    if (fi.isDir()) a |= 0x10;
    if (fi.isFile()) a |= 0x20;
    return a;
}

void clearReadOnly(const QString& path) {
    // Adds write permission for the owner and keeps every other permission bit.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}
} // namespace

// The notices are posted, not shown in a box: the caller may hold the configuration's lock.
bool DeleteFileRetry(const QString& rawPath) {
    // Makes up to three attempts. The first is a plain removal, the second comes after write
    // permission is added, and the third is a plain removal again. Each failure posts a notice,
    // and the first two notices include the attribute bits. The function returns true at the first
    // success.
    const QString path = NativePath(ExpandVars(rawPath));
    if (QFile::remove(path)) return true;
    PostError(path +
              "<BR>konnte nicht gelöscht werden:(V1)<BR>Attributs: " + BitString16(fileAttributes(path)));
    clearReadOnly(path);
    if (QFile::remove(path)) return true;
    PostError(path +
              "<BR>konnte nicht gelöscht werden(V2):<BR>Attributs: " + BitString16(fileAttributes(path)));
    if (QFile::remove(path)) return true; // the last attempt; there is no shell operation here
    PostError(path + "<BR>konnte nicht gelöscht werden(V3)");
    return false;
}

void FindFiles(QStringList& list, const QString& pathWithMask, bool recursive) {
    const QFileInfo spec(NativePath(pathWithMask));
    QDir dir(spec.path());
    const QString mask = spec.fileName();
    const auto files = dir.entryInfoList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& f : files)
        list << QDir::toNativeSeparators(f.absoluteFilePath());
    if (!recursive) return;
    const auto subdirs =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& d : subdirs)
        FindFiles(list, JoinPath(d.absoluteFilePath(), mask), true);
}

namespace {
// These are the signature bytes at the start of a compressed file. The header is 14 bytes long:
// byte 8 holds the mode and bytes 10..13 hold the expanded length.
constexpr char kSzddMagic[] = {'S', 'Z', 'D', 'D', '\x88', '\xF0', '\x27', '\x33'};
constexpr int kSzddHeader = 14;
} // namespace

bool IsSzdd(const QByteArray& data) {
    // A file shorter than the full header never counts as compressed, even when its first bytes
    // match.
    return data.size() >= kSzddHeader && data.startsWith(QByteArray(kSzddMagic, sizeof kSzddMagic));
}

std::optional<QByteArray> ExpandSzdd(const QByteArray& data) {
    // 'A' is the only mode handled. Any other mode, or a missing signature, returns nullopt.
    if (!IsSzdd(data) || data.at(8) != 'A') return std::nullopt;
    const auto byteAt = [&](int i) { return static_cast<unsigned char>(data.at(i)); };
    // The length is little-endian. For example, bytes 00 10 00 00 give 4096. The top byte is
    // widened to quint32 before its shift so the shift never goes through a signed int.
    const quint32 length = byteAt(10) | byteAt(11) << 8 | byteAt(12) << 16 | quint32(byteAt(13)) << 24;
    // LZSS with a 4 KiB window of blanks; each flag bit (lowest first) marks a literal (1) or a match (0).
    unsigned char window[4096];
    std::fill(std::begin(window), std::end(window), ' ');
    // Writing starts at 4080, 16 bytes before the end of the window. The match offsets in the
    // stream count from this same origin.
    int pos = 4096 - 16;
    QByteArray out;
    // The reservation is capped at 64 MiB, so a header that claims a huge length cannot reserve
    // that much memory up front.
    out.reserve(static_cast<int>(std::min<quint32>(length, 64u * 1024 * 1024)));
    int i = kSzddHeader;
    const int n = data.size();
    // Decoding stops at the end of the input or once the declared length is reached, whichever
    // comes first.
    while (i < n && static_cast<quint32>(out.size()) < length) {
        const unsigned flags = byteAt(i++);
        for (int bit = 0; bit < 8 && i < n && static_cast<quint32>(out.size()) < length; ++bit) {
            if (flags & (1u << bit)) {
                const unsigned char c = byteAt(i++);
                out.append(static_cast<char>(c));
                window[pos] = c;
                pos = (pos + 1) & 4095;
            } else {
                // A match needs two bytes. When only one is left, the input is cut short.
                if (i + 1 >= n) return std::nullopt;
                const int b1 = byteAt(i++), b2 = byteAt(i++);
                // The offset takes 12 bits and the length takes the low nibble plus 3, which gives
                // 3..18. For example, b1=0x34 and b2=0x52 give offset 0x534 and length 5.
                int match = b1 | ((b2 & 0xF0) << 4);
                const int len = (b2 & 0x0F) + 3;
                for (int k = 0; k < len; ++k) {
                    // The copy runs byte by byte while the window is being written. This lets a
                    // match overlap the position being filled and repeat the bytes it has just
                    // produced.
                    const unsigned char c = window[match];
                    match = (match + 1) & 4095;
                    out.append(static_cast<char>(c));
                    window[pos] = c;
                    pos = (pos + 1) & 4095;
                }
            }
        }
    }
    // Output shorter than the declared length means the input was truncated. A final match may run
    // past the length, and truncate cuts the excess.
    if (static_cast<quint32>(out.size()) < length) return std::nullopt;
    out.truncate(static_cast<int>(length));
    return out;
}

#ifdef Q_OS_UNIX
namespace {
QString systemError(const char* step, int err) {
    return QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        // An interrupted write is retried with the same range.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns zero with bytes still left is reported as a full disk, so the
            // caller gets a meaningful errno.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

// A name beside the target that no other writer uses (O_EXCL decides).
int createTemporary(const QByteArray& target, QByteArray& name) {
    // Tries up to 16 random names. Any error other than an existing name ends the loop at once
    // with -1 and errno set.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The temporary file sits in the target's own folder, so the rename below stays within one
        // file system.
        name = target + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}
} // namespace

// The sequence is: temporary file, previous mode, write, fsync, close, rename, folder sync. Any
// failure up to the rename unlinks the temporary file, leaves the target untouched and reports the
// failing step with the system text. On success a default-constructed result is returned.
FileWriteResult WriteFileAtomic(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(NativePath(path));
    QByteArray temp;
    const int fd = createTemporary(target, temp);
    if (fd < 0) return {false, systemError("open", errno)};
    struct stat old {};
    // When a target exists, its permission bits are carried over to the new file.
    const bool keepMode = ::stat(target.constData(), &old) == 0;
    const auto fail = [&](const char* step) {
        // errno is saved first, because unlink may overwrite it.
        const int err = errno;
        ::unlink(temp.constData());
        return FileWriteResult{false, systemError(step, err)};
    };
    if (keepMode) ::fchmod(fd, old.st_mode & 07777); // may fail on a file of another owner: the default stays
    if (!writeAll(fd, bytes)) {
        const FileWriteResult r = fail("write");
        ::close(fd);
        return r;
    }
    // The data reaches the disk before the rename, so the target name never points to unwritten
    // bytes.
    if (::fsync(fd) != 0) {
        const FileWriteResult r = fail("fsync");
        ::close(fd);
        return r;
    }
    // close can report a delayed write error. By this point the descriptor is closed, so fail does
    // not close it again.
    if (::close(fd) != 0) return fail("close");
    if (::rename(temp.constData(), target.constData()) != 0) return fail("rename");
    // The rename itself reaches the disk with the folder; a folder that cannot be synced changes nothing.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}
#else
// QSaveFile writes to a temporary file, and commit replaces the target. cancelWriting makes the
// later commit fail, so the target stays as it was.
FileWriteResult WriteFileAtomic(const QString& path, const QByteArray& bytes) {
    QSaveFile f(NativePath(path));
    if (!f.open(QIODevice::WriteOnly)) return {false, f.errorString()};
    // Unbuffered writes and an explicit flush: a failure is seen here, not lost in close().
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.cancelWriting();
        return {false, f.errorString()};
    }
    if (!f.commit()) return {false, f.errorString()};
    return {};
}
#endif

// Returns false without writing when the source cannot be read or its compressed data is invalid.
// Otherwise it returns the ok flag of the atomic write.
bool CopyFileExpand(const QString& source, const QString& target) {
    QFile in(NativePath(ExpandVars(source)));
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError) return false;
    if (IsSzdd(data)) {
        auto expanded = ExpandSzdd(data);
        if (!expanded) return false;
        data = std::move(*expanded);
    }
    return WriteFileAtomic(ExpandVars(target), data).ok;
}

} // namespace qz
