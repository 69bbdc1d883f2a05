#pragma once
// An exclusive lock shared by every process of the machine, held through a lock file beside the data
// it guards. The operating system releases it when its process ends in any way (kill -9 included),
// so a lock is never left behind.
#include <QString>
#include <memory>

namespace qz {

class FileLock {
public:
    explicit FileLock(QString path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits up to waitMs for the lock; false when another process kept it or the lock file cannot be
    // opened.
    bool tryLock(int waitMs);
    void unlock();
    bool isLocked() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace qz
