#pragma once
// The queue through which a program writes its own trail entries. An entry goes into the spool file
// first (so a killed program loses none), then a writer thread of its own puts it into the database
// through an attachment of its own and takes it out of the spool. While the database cannot be
// reached the entries wait in the spool, the outage goes to the log, and the writer tries again after
// a pause; a program started later writes what an earlier one left. The caller never waits for the
// database.
//
// Several programs of a station may name the same spool file: each holds a lock on the file it
// writes, the first one the named file, every further one a file of its own beside it ("<name>.<pid>").
// At its start a queue takes over the entries of every such file whose program has ended.
#include "trail/entry.h"

#include <QLockFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace htrb::trail {

class Queue {
public:
    Queue(const QString& spoolFile, const fb::ConnectParams& params,
          std::chrono::milliseconds retryPause = std::chrono::seconds(10));
    ~Queue(); // what is not written by then stays in the spool
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Takes the entry; false when even the spool file could not be written (the entry is still
    // held in memory and written when the database allows).
    bool record(const Entry& entry);
    // Waits until every entry is written, at most `limit`; true when none is left.
    bool waitWritten(std::chrono::milliseconds limit);
    int pending() const;
    const QString& spoolFile() const { return spool_; } // the file this queue writes

private:
    void run();
    bool writeBatch(const std::vector<Entry>& batch);
    void rewriteSpool(); // under the lock
    void logOutage(const QString& reason, int waiting);

    void claimSpool(const QString& named);
    void adoptOrphans(const QString& named);

    QString spool_;
    std::unique_ptr<QLockFile> lock_; // held while the queue lives
    const fb::ConnectParams params_;
    const std::chrono::milliseconds pause_;
    fb::Connection connection_; // the writer thread's own
    mutable std::mutex mutex_;
    std::condition_variable wake_, written_;
    std::vector<Entry> pending_;
    bool stop_ = false;
    bool outage_ = false;
    std::thread writer_;
};

} // namespace htrb::trail
