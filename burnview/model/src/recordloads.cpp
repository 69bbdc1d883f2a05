/*
 * Runs order record loads on background threads, one job per start, and hands each result back on
 * the owner's thread through a queued call. Each start cancels every running job and joins the
 * finished ones. The destructor cancels every job and joins each thread. A job shares its cancel
 * flag with the loader and sets finished before queuing its result.
 */
#include "view/recordloads.h"

#include <QMetaObject>

namespace htrb::view {

RecordLoads::~RecordLoads() {
    cancel();
    // Joins every thread, so none outlives the object it captured as this.
    reap(true);
}

void RecordLoads::cancel() {
    for (const auto& job : jobs_)
        job->cancel = true;
}

// Joins the threads of finished loads (of all loads with `all`).
void RecordLoads::reap(bool all) {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (all || (*it)->finished) {
            (*it)->thread.join();
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
}

void RecordLoads::start(const fb::ConnectParams& params, int auftragkey, Done done) {
    cancel();
    reap(false);
    auto job = std::make_shared<Job>();
    // The hook is copied at start, so changing beforeRead later does not affect a running job.
    job->thread = std::thread([this, job, params, auftragkey, done = std::move(done), hook = beforeRead] {
        auto result = std::make_shared<Result>();
        bool stoppedEarly = false;
        try {
            fb::Connection attachment;
            attachment.attach(params);
            if (hook) hook(auftragkey, job->cancel);
            LoadOptions options;
            options.cancel = &job->cancel;
            result->table = LoadOrderRecords(attachment, auftragkey, options);
            stoppedEarly = !result->table;
        } catch (const fb::Error& e) {
            result->error = e.serverText();
        }
        // A job cancelled at any point reports superseded and drops its table, even when the load
        // itself completed.
        result->superseded = job->cancel;
        if (result->superseded) result->table.reset();
        job->finished = true;
        // Handed over on the owner's thread; a load whose owner is gone is dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this, result, stoppedEarly, done] {
                if (stoppedEarly) ++stopped_;
                done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
    jobs_.push_back(std::move(job));
}

} // namespace htrb::view
