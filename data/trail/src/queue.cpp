#include "trail/queue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <qzlib/log.h>

namespace htrb::trail {
namespace {

// Entries an earlier program left: written with their own time, they did not go in at once.
std::vector<Entry> readSpool(const QString& path) {
    std::vector<Entry> entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return entries;
    while (!f.atEnd()) {
        Entry e;
        if (ParseSpoolLine(f.readLine(), e)) {
            e.delayed = true;
            entries.push_back(e);
        }
    }
    return entries;
}

bool appendLine(const QString& path, const QByteArray& line) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    return f.write(line) == line.size() && f.flush();
}

} // namespace

Queue::Queue(const QString& spoolFile, const fb::ConnectParams& params, std::chrono::milliseconds retryPause)
    : params_(params), pause_(retryPause) {
    QDir().mkpath(QFileInfo(spoolFile).absolutePath());
    claimSpool(spoolFile);
    pending_ = readSpool(spool_);
    adoptOrphans(spoolFile);
    writer_ = std::thread([this] { run(); });
}

namespace {

std::unique_ptr<QLockFile> tryLock(const QString& spool) {
    auto lock = std::make_unique<QLockFile>(spool + QStringLiteral(".lock"));
    // Only a lock whose program has ended is stale, however long a program runs.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return nullptr;
    return lock;
}

} // namespace

// The named file when no other running program holds it, else one of this process's own.
void Queue::claimSpool(const QString& named) {
    spool_ = named;
    lock_ = tryLock(named);
    // Another queue of this process may hold the process's first file too (tests run two).
    const qint64 pid = QCoreApplication::applicationPid();
    for (int n = 0; n < 100 && !lock_; ++n) {
        const QString own =
            named + QStringLiteral(".%1").arg(pid) + (n > 0 ? QStringLiteral("-%1").arg(n) : QString());
        if ((lock_ = tryLock(own))) spool_ = own;
    }
    if (!lock_) qz::LogText("DB", "Änderungsprotokoll: Vormerkdatei nicht sperrbar: " + named);
}

// The files of programs that ended with entries left: their entries go into this queue's file
// first, then their file goes.
void Queue::adoptOrphans(const QString& named) {
    const QFileInfo info(named);
    QStringList files{named};
    for (const QString& name : info.dir().entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files))
        if (!name.endsWith(QLatin1String(".lock"))) files << info.dir().filePath(name);
    for (const QString& file : files) {
        if (QFileInfo(file).absoluteFilePath() == QFileInfo(spool_).absoluteFilePath()) continue;
        if (!QFile::exists(file)) continue;
        const std::unique_ptr<QLockFile> lock = tryLock(file);
        if (!lock) continue; // its program still runs and writes it itself
        const std::vector<Entry> left = readSpool(file);
        bool kept = true;
        for (const Entry& e : left) {
            kept = appendLine(spool_, SpoolLine(e)) && kept;
            pending_.push_back(e);
        }
        if (kept) QFile::remove(file);
    }
}

Queue::~Queue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

bool Queue::record(const Entry& entry) {
    bool spooled;
    {
        std::lock_guard lock(mutex_);
        spooled = appendLine(spool_, SpoolLine(entry));
        pending_.push_back(entry);
    }
    if (!spooled) qz::LogText("DB", "Änderungsprotokoll: Vormerkdatei nicht schreibbar: " + spool_);
    wake_.notify_all();
    return spooled;
}

int Queue::pending() const {
    std::lock_guard lock(mutex_);
    return int(pending_.size());
}

bool Queue::waitWritten(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return written_.wait_for(lock, limit, [this] { return pending_.empty(); });
}

void Queue::rewriteSpool() {
    if (pending_.empty()) {
        QFile::remove(spool_);
        return;
    }
    QSaveFile f(spool_);
    if (!f.open(QIODevice::WriteOnly)) return;
    for (const Entry& e : pending_)
        f.write(SpoolLine(e));
    f.commit();
}

void Queue::logOutage(const QString& reason, int waiting) {
    qz::LogText("DB",
                QStringLiteral("Änderungsprotokoll nicht geschrieben (%1 Einträge vorgemerkt in %2): %3")
                    .arg(waiting)
                    .arg(spool_, reason));
}

bool Queue::writeBatch(const std::vector<Entry>& batch) {
    try {
        if (!connection_.connected()) connection_.attach(params_);
        WriteEntries(connection_, batch);
        return true;
    } catch (const fb::Error& e) {
        connection_.abandon();
        std::lock_guard lock(mutex_);
        // From now on each entry keeps the time it happened: the server's time would be the time of the
        // later write.
        for (Entry& held : pending_)
            held.delayed = true;
        if (!outage_) logOutage(e.serverText().simplified(), int(pending_.size()));
        outage_ = true;
        return false;
    }
}

void Queue::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (pending_.empty()) {
            wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
            continue;
        }
        const std::vector<Entry> batch = pending_;
        lock.unlock();
        const bool ok = writeBatch(batch);
        lock.lock();
        if (!ok) {
            wake_.wait_for(lock, pause_, [this] { return stop_; });
            continue;
        }
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [&](const Entry& e) {
                                          return std::any_of(batch.begin(), batch.end(),
                                                             [&](const Entry& w) { return w.id == e.id; });
                                      }),
                       pending_.end());
        rewriteSpool();
        if (outage_) {
            qz::LogText("DB", QStringLiteral("Änderungsprotokoll: vorgemerkte Einträge geschrieben"));
            outage_ = false;
        }
        written_.notify_all();
    }
    lock.unlock();
    if (connection_.connected()) try {
            connection_.detach();
        } catch (const fb::Error&) {
        }
}

} // namespace htrb::trail
