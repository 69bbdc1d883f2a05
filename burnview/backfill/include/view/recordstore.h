#pragma once
// Storing measurement records and an order's run state through the database procedures.
#include <fb/db.h>
#include <memory>
#include <records/auftragskopf.h>
#include <records/messdaten.h>

namespace htrb::view {

class RecordStore {
public:
    explicit RecordStore(fb::Connection& connection);
    ~RecordStore();

    // One INS_MESSDATENSATZ call, committed at once. Throws fb::Error.
    void insert(const TMessdaten& r);

    // The store rule: without force only a record with a key, a number above the order's count and
    // a real date is stored. The order's count follows a stored record. A failed insert shows the
    // server's message and writes a dump file to Temppath; the order record stays unchanged.
    // True when the record went into the database.
    bool storeRecord(const TMessdaten& r, TAuftragskopf& h, bool force);

    // UPD_AUFTRAG with the order's run columns. False (after a message) when the call failed;
    // true without a call for an order record without key.
    bool updateOrderRun(const TAuftragskopf& h);

    QString lastError() const { return lastError_; }

private:
    fb::Connection& conn_;
    QString lastError_;
};

} // namespace htrb::view
