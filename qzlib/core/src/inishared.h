#pragma once
// The process's copy of KALMERON.INI, kept in step with the other programs that write the same file.
//
// Every program of a station holds the configuration in memory and writes single keys. A write
// takes the file's lock (a lock file beside it, shared by all processes), re-reads the file when
// another program replaced it since this copy was read, applies this program's change to what is on
// disk and replaces the file atomically. So no program's write, and no applied UPDATE.INI, is lost
// to another program's older copy.
#include "qzlib/ini.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace qz::detail {

// One key written by this program.
struct IniChange {
    QString section, key, value;
    // A default written back by a read: applied only while the key still reads as it did then, so
    // it never replaces what another program wrote meanwhile.
    bool conditional = false;
    bool wasPresent = false;
    QString wasValue;

    static IniChange set(const QString& section, const QString& key, const QString& value) {
        return {section, key, value, false, false, QString()};
    }
    static IniChange writeBack(const QString& section, const QString& key, const QString& value,
                               bool wasPresent, const QString& wasValue) {
        return {section, key, value, true, wasPresent, wasValue};
    }
    bool holdsFor(const MemIni& m) const;
    void applyTo(MemIni& m) const;
};

// What identifies one version of the file on disk without reading it.
struct FileStamp {
    bool exists = false;
    qint64 size = -1, modifiedMs = -1;
    quint64 inode = 0; // a replacement by rename is a new file
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const QString& fileName);

class SharedIniFile {
public:
    void reset(const QString& fileName);
    const QString& fileName() const { return fileName_; }
    bool loaded() const { return ini_ != nullptr; }
    bool hasPending() const { return !pending_.empty(); }

    // The in-memory copy: loaded on first use, read again when another program replaced the file
    // (unless this program has changes that are not on disk yet; the next write merges them).
    MemIni& copy();
    // Applies the change to the copy and writes it to the file. False: not on disk yet; it is kept
    // and written with the next write or flush.
    bool write(const IniChange& change);
    // Writes the pending changes.
    bool flush();
    // Under the file's lock, on the file's current content with this program's pending changes:
    // runs `mutate` and saves the result. False when the lock, the file or `mutate` failed.
    bool transact(const std::function<bool(MemIni&)>& mutate);
    // Forgets the copy and any change not written.
    void release();
    // Why the last write to the file failed; empty when it succeeded.
    const QString& error() const { return error_; }

private:
    void loadFromDisk();
    void takeDiskContent(const QByteArray& bytes);

    QString fileName_;
    std::unique_ptr<MemIni> ini_;
    QByteArray disk_; // the file's bytes the copy was read from or last written as
    FileStamp stamp_;
    std::vector<IniChange> pending_;
    QString error_;
};

} // namespace qz::detail
