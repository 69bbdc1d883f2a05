#pragma once
// One order's records loaded on a worker thread through an attachment of its own, so the window
// stays responsive. A new load cancels the one running: that one stops at its next record and its
// records are never handed over.
#include "view/loader.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace htrb::view {

class RecordLoads : public QObject {
public:
    struct Result {
        std::unique_ptr<RecordTable> table; // null when superseded or failed
        QString error;                      // the database's text of a failed load
        bool superseded = false;            // a later load (or cancel) took its place
    };
    using Done = std::function<void(Result result)>;

    using QObject::QObject;
    ~RecordLoads() override; // cancels every load and waits for its thread

    // Starts loading the order through a new attachment with `params`, cancelling the load running.
    // `done` runs once on this object's thread when the load ended, however it ended.
    void start(const fb::ConnectParams& params, int auftragkey, Done done);
    void cancel();
    // Loads that stopped before their end because they were cancelled.
    int stopped() const { return stopped_; }

    // Runs on the worker before the read with the load's cancel flag (tests hold a load there).
    std::function<void(int auftragkey, const std::atomic<bool>& cancelled)> beforeRead;

private:
    struct Job {
        std::thread thread;
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
    };
    void reap(bool all);

    std::vector<std::shared_ptr<Job>> jobs_;
    int stopped_ = 0;
};

} // namespace htrb::view
