#pragma once
// Bulk load of one order's measurement records straight into the column arrays.
#include "view/recordtable.h"
#include <atomic>
#include <fb/db.h>
#include <functional>
#include <memory>

namespace htrb::view {

// The select of the measurement dataset: every column but AUFTRAGKEY, one order (parameter 0),
// sorted by ZEITPUNKT (record number breaks ties so equal time stamps keep their order).
QString RecordSelectSql();

struct LoadOptions {
    // From this many records a second attachment reads the later half of the order in parallel.
    int parallelFrom = 20000;
    // Called once the first transaction has fixed what is loaded, before the second one starts
    // (tests commit a change there).
    std::function<void()> beforeSecondView;
    // Set (by another thread) to stop the load at its next record; the load then returns null.
    const std::atomic<bool>* cancel = nullptr;
};

// How a load went.
struct LoadInfo {
    int secondRecords = 0;  // records the second attachment read and the result keeps
    bool readAgain = false; // its half did not match the first view: the order was read whole again
};

// Reads every record of the order once, in order. A null value reads as 0. Throws fb::Error.
// Returns null when `options.cancel` was set before the load ended.
//
// What is loaded is the order as committed when the load's first transaction started (a snapshot
// transaction on `connection`). A large order is read in two halves split at a time stamp: the
// earlier half through that transaction, the later one at the same time through a second attachment
// (with the same connection parameters) in a snapshot transaction of its own. Firebird 3 cannot share
// one snapshot between attachments, so the second half counts only when it holds as many records,
// written by the same transactions (sum of RDB$RECORD_VERSION), as the first transaction sees there;
// after a change committed in between, or when the second attachment fails, the whole order is read
// again through the first transaction.
std::unique_ptr<RecordTable> LoadOrderRecords(fb::Connection& connection, int auftragkey);
std::unique_ptr<RecordTable> LoadOrderRecords(fb::Connection& connection, int auftragkey,
                                              const LoadOptions& options, LoadInfo* info = nullptr);

} // namespace htrb::view
