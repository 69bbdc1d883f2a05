#pragma once
// Online backups of a database with Firebird's own tool (gbak), embedded or through a server.
//
// A backup is written into a work folder inside the backup folder, compressed (gzip), restored into a
// temporary database and compared with the source; only then does it get its final name
// "<database>-<yyyyMMdd-HHmmss>.fbk.gz". gbak reads the source in one snapshot, so while strands go
// on storing, "the source at the backup's moment" lies between the counts taken just before gbak
// starts and just after it ends: every order's record count in the copy must lie between the two.
// User and password reach gbak through its environment (ISC_USER / ISC_PASSWORD), never its
// command line.
#include "fb/db.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>

namespace htrb::backup {

// What a database holds: the number of orders and the records of every order key.
struct Counts {
    int64_t orders = 0;
    std::map<int64_t, int64_t> records; // order key -> records
    int64_t totalRecords() const;
};
Counts CountDatabase(fb::Connection& connection);

// The differences of `copy` from a source that held `before` when the copy began and `after` when it
// ended, one German line each; empty when the copy fits.
QStringList CompareCounts(const Counts& copy, const Counts& before, const Counts& after);

// "<base name of the database without extension>-<yyyyMMdd-HHmmss>.fbk.gz".
QString BackupFileName(const QString& database, const QDateTime& time);
// The time stamp of a file name BackupFileName made (invalid for any other name). `stem` (optional)
// receives the database part.
QDateTime BackupFileTime(const QString& fileName, QString* stem = nullptr);

struct Tools {
    QString gbak = QStringLiteral("gbak");
    QString gzip = QStringLiteral("gzip");
};

struct BackupResult {
    bool ok = false;
    QString file;    // the verified backup (empty on failure)
    QString message; // German, for the operator and the log
    Counts copy;     // what the verified copy holds
    qint64 milliseconds = 0;
};

// Backs `source` up into `folder` (created without access for others when missing; an existing
// folder that others may read is refused). On failure nothing with a backup's name is left, and
// the folder's failure note (kFailureNote) says why; success removes that note.
BackupResult MakeBackup(const fb::ConnectParams& source, const QString& folder, const QDateTime& now,
                        const Tools& tools = {});

inline constexpr char kFailureNote[] = "letzte-sicherung-fehlgeschlagen.txt";

struct RestoreResult {
    bool ok = false;
    QString message; // German: what was restored, or why not
    Counts restored;
};

// Restores `backupFile` into the database `target`: refuses an existing database unless `replace`;
// a local file is restored beside the target and moved over it only when it is complete. The
// result is checked against the schema the programs need.
RestoreResult RestoreBackup(const QString& backupFile, const fb::ConnectParams& target, bool replace,
                            const Tools& tools = {});

// Deletes this tool's backups of `database` in `folder` whose time stamp is more than `keepDays` days
// before `now`; other files stay. Returns the deleted file names.
QStringList ApplyRetention(const QString& folder, const QString& database, int keepDays,
                           const QDateTime& now);

// The state of a backup folder as the launcher bar shows it.
struct FolderState {
    QDateTime lastGood;    // newest backup's time stamp (invalid: none)
    QDateTime lastFailure; // time of the failure note (invalid: none)
    QString failure;       // its text
};
FolderState ReadFolderState(const QString& folder);

} // namespace htrb::backup
