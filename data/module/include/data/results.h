#pragma once
// How the data module's operations end, for callers that act on it (the strand program stops
// fetching records while the database is unavailable).
#include <QString>

namespace htrb {

// How a database operation ended.
enum class DbStatus {
    Ok,
    NotFound,    // a lookup found no row
    Unavailable, // no working attachment (lost, database shut down, server unreachable): nothing written
    Failed,      // the database refused the call
};

struct DbResult {
    DbStatus status = DbStatus::Ok;
    QString error; // the server's text, "<br>", the SQL error text; empty unless Unavailable or Failed
    bool ok() const { return status == DbStatus::Ok; }
};

// How storing one measurement record ended.
enum class StoreStatus {
    Stored,
    AlreadyStored,   // a back-fill found the record stored and left it as it was
    NotStoredByRule, // the store condition refused it: no order, number not above the count, missing date
    Unavailable,     // no working attachment: nothing written, no dump file; the record can come again
    Failed,          // the insert failed: message shown, dump file written
};

struct StoreResult {
    StoreStatus status = StoreStatus::Stored;
    QString error;    // Unavailable and Failed: the server's text
    QString dumpFile; // Failed: the dump file written (empty when it could not be written)
    bool inDatabase() const { return status == StoreStatus::Stored || status == StoreStatus::AlreadyStored; }
};

} // namespace htrb
