#include "qzlib/filelock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace qz {

#ifdef Q_OS_UNIX
// flock on an open descriptor: the kernel drops it with the descriptor.
struct FileLock::Impl {
    QString path;
    int fd = -1;
    bool locked = false;

    bool open() {
        if (fd >= 0) return true;
        const QByteArray name = QFile::encodeName(path);
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // Another user's lock file may be read-only for us; a read descriptor locks as well.
        if (fd < 0) fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        return fd >= 0;
    }
    bool attempt() { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }
    void release() {
        if (locked) ::flock(fd, LOCK_UN);
        locked = false;
    }
    ~Impl() {
        release();
        if (fd >= 0) ::close(fd);
    }
};
#else
struct FileLock::Impl {
    QString path;
    std::unique_ptr<QLockFile> file;
    bool locked = false;

    bool open() {
        if (!file) {
            file = std::make_unique<QLockFile>(path);
            file->setStaleLockTime(0);
        }
        return true;
    }
    bool attempt() { return file->tryLock(0); }
    void release() {
        if (locked) file->unlock();
        locked = false;
    }
};
#endif

FileLock::FileLock(QString path) : d_(std::make_unique<Impl>()) {
    d_->path = std::move(path);
}

FileLock::~FileLock() = default;

bool FileLock::tryLock(int waitMs) {
    if (d_->locked) return true;
    if (!d_->open()) return false;
    QElapsedTimer waited;
    waited.start();
    // Holders keep it for milliseconds: short, slightly random pauses keep waiters from starving.
    while (!d_->attempt()) {
        if (waited.elapsed() >= waitMs) return false;
        QThread::usleep(500 + QRandomGenerator::global()->bounded(1500));
    }
    d_->locked = true;
    return true;
}

void FileLock::unlock() {
    d_->release();
}

bool FileLock::isLocked() const {
    return d_->locked;
}

} // namespace qz
