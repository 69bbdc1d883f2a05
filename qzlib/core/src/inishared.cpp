#include "inishared.h"

#include "qzlib/cp1252.h"
#include "qzlib/fil.h"
#include "qzlib/filelock.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace qz::detail {
namespace {

// A writer holds the lock for a read and a rename; a longer wait means a hung program.
constexpr int kLockWaitMs = 5000;

std::optional<QByteArray> readFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.exists()) return QByteArray(); // an absent file is an empty configuration
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

} // namespace

bool IniChange::holdsFor(const MemIni& m) const {
    if (!conditional) return true;
    const bool present = m.hasKey(section, key);
    return present == wasPresent && (!present || m.value(section, key) == wasValue);
}

void IniChange::applyTo(MemIni& m) const {
    m.setValue(section, key, value);
}

FileStamp StampOf(const QString& fileName) {
    FileStamp s;
    const QFileInfo fi(fileName);
    if (!fi.exists()) return s;
    s.exists = true;
    s.size = fi.size();
    s.modifiedMs = fi.lastModified().toMSecsSinceEpoch();
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) == 0) s.inode = quint64(st.st_ino);
#endif
    return s;
}

void SharedIniFile::reset(const QString& fileName) {
    release();
    fileName_ = fileName;
}

void SharedIniFile::release() {
    ini_.reset();
    disk_.clear();
    stamp_ = {};
    pending_.clear();
    error_.clear();
}

void SharedIniFile::takeDiskContent(const QByteArray& bytes) {
    if (!ini_) ini_ = std::make_unique<MemIni>();
    ini_->loadText(fromCp1252(bytes));
    disk_ = bytes;
}

void SharedIniFile::loadFromDisk() {
    // Stamp first: a replacement between stamp and read only causes one more read later.
    stamp_ = fileName_.isEmpty() ? FileStamp{} : StampOf(fileName_);
    takeDiskContent(fileName_.isEmpty() ? QByteArray() : readFile(fileName_).value_or(QByteArray()));
}

MemIni& SharedIniFile::copy() {
    if (!ini_)
        loadFromDisk();
    else if (pending_.empty() && !fileName_.isEmpty() && StampOf(fileName_) != stamp_)
        loadFromDisk();
    return *ini_;
}

bool SharedIniFile::write(const IniChange& change) {
    MemIni& m = copy();
    if (!change.holdsFor(m)) return true;
    change.applyTo(m);
    pending_.push_back(change);
    return flush();
}

bool SharedIniFile::flush() {
    if (pending_.empty()) return true;
    return transact({});
}

bool SharedIniFile::transact(const std::function<bool(MemIni&)>& mutate) {
    copy();
    if (fileName_.isEmpty()) { // no installation yet: the copy is all there is
        pending_.clear();
        return !mutate || mutate(*ini_);
    }
    const auto failed = [this](const QString& why) {
        error_ = why;
        return false;
    };
    FileLock lock(fileName_ + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) return failed(QStringLiteral("Sperrdatei nicht erhalten"));
    const FileStamp stamp = StampOf(fileName_);
    const std::optional<QByteArray> disk = readFile(fileName_);
    if (!disk) return failed(QStringLiteral("nicht lesbar"));
    if (*disk != disk_) {
        // Another program wrote: its content, with this program's changes on top.
        takeDiskContent(*disk);
        for (const IniChange& c : pending_)
            if (c.holdsFor(*ini_)) c.applyTo(*ini_);
    }
    stamp_ = stamp;
    const bool mutated = !mutate || mutate(*ini_);
    const QByteArray bytes = toCp1252(ini_->text());
    if (bytes != *disk) {
        // Temporary file, then rename: readers see the old or the new file, never a part of one.
        // A failure keeps the old file and this copy with its changes pending.
        const FileWriteResult written = WriteFileAtomic(fileName_, bytes);
        if (!written.ok) return failed(written.error);
        stamp_ = StampOf(fileName_);
    }
    disk_ = bytes;
    pending_.clear();
    error_.clear();
    return mutated;
}

} // namespace qz::detail
