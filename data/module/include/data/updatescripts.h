#pragma once
// Database update scripts dropped into the configuration folder by a service technician:
// UPDATE.SQL first, then every UPDATE_* file. Each runs once and is archived in UPDATES, with
// "_ERR" appended when a statement failed.
#include "fb/db.h"
#include <QString>
#include <QStringList>

namespace htrb {

struct UpdateRun {
    QString file;    // pending file that ran
    QString archive; // where it went; empty when it stayed in place (archive not writable)
    bool ok = false;
    QString error;     // server text of the failing statement or of the failed connection
    QString statement; // the failing statement (empty when the connection failed)
};

// Runs the pending scripts of `configPath` against the database of `params`. Statements run one
// by one, each committed in a no-wait transaction. A script that cannot be read throws
// fb::Error and stays in place; nothing is created when nothing is pending.
QList<UpdateRun> RunUpdateScripts(const QString& configPath, const fb::ConnectParams& params);

} // namespace htrb
