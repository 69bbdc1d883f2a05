#pragma once
// Database updates that ship with the programs (sql/updates/NNN_*.sql). Each runs once per database;
// the table HTRB_UPDATES names the updates a database holds. Several programs may start at once: the
// update's row is claimed first (a uniquely keyed insert held open while the script runs), so one
// program runs it and the others find it done.
#include "fb/db.h"
#include <QString>
#include <QStringList>
#include <vector>

namespace htrb::schema {

struct DatabaseUpdate {
    QString name; // file name without ".sql", e.g. "001_trail"
    QString sql;
};

// The updates compiled into the programs, in the order of their names.
const std::vector<DatabaseUpdate>& ShippedUpdates();

struct UpdatesResult {
    QStringList applied; // updates this call ran
    QString failed;      // the update that failed (empty: none)
    QString error;       // its server text
    QString statement;   // its failing statement
    bool ok() const { return failed.isEmpty(); }
};

// Runs every update the database does not hold yet, in order; the first failure stops (the failed
// update is not recorded, so the next start tries it again). Throws fb::Error only when the
// bookkeeping itself cannot be read or created.
UpdatesResult ApplyUpdates(fb::Connection& connection,
                           const std::vector<DatabaseUpdate>& updates = ShippedUpdates());

// The names the database holds (empty when it has no HTRB_UPDATES table yet).
QStringList AppliedUpdates(fb::Connection& connection);

} // namespace htrb::schema
