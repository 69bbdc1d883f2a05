/*
 * Makes, verifies, restores and prunes gzip-compressed gbak backups, and reads a backup folder's
 * state for display. MakeBackup counts the source, dumps it with gbak into a temporary work folder
 * and counts again. It then trial-restores the dump, checks the copy against the before/after
 * range, compresses it, unpacks it once as a check and renames it to its stamped name.
 * RestoreBackup unpacks and restores into a work folder beside a local target, checks schema and
 * counts, and only then moves the result over the target. Every external tool runs through
 * runTool; gbak gets its credentials from gbakEnvironment. ApplyRetention and ReadFolderState only
 * see files whose names BackupFileTime can parse back.
 */
#include "backup/backup.h"

#include "fb/embedded.h"
#include "schema/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <qzlib/process.h>

namespace htrb::backup {
namespace {

// Shared by BackupFileName and BackupFileTime, whose pattern expects exactly eight digits, a
// hyphen and six digits; changing one without the other makes retention and the folder state
// ignore every backup.
const char kStampFormat[] = "yyyyMMdd-HHmmss";
const char kSuffix[] = ".fbk.gz";
// 6 × 3600 × 1000 = 21,600,000 ms, six hours; after that waitForFinished gives up and the run
// counts as failed.
constexpr int kToolTimeoutMs = 6 * 3600 * 1000; // a six-week database takes minutes; a hung tool not forever

// output is filled only when ok is false.
struct ToolRun {
    bool ok = false;
    QString output; // what the tool said, for the message
};

// FailedToStart separates a missing or unlaunchable program from one that ran and returned a
// nonzero code.
QString describeExit(const QProcess& p, const QString& program) {
    if (p.error() == QProcess::FailedToStart)
        return program + QStringLiteral(" ist nicht installiert oder nicht startbar");
    return program + QStringLiteral(" endete mit Code ") + QString::number(p.exitCode());
}

// Runs a tool with the given environment; stdin / stdout from / to files when named.
ToolRun runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                const QString& inputFile = {}, const QString& outputFile = {}) {
    QProcess p;
    qz::InheritOnlyStandardChannels(p);
    p.setProcessEnvironment(env);
    if (!inputFile.isEmpty()) p.setStandardInputFile(inputFile);
    // When stdout goes to a file only stderr is left to report; otherwise both channels are merged
    // so readAll collects everything the tool printed.
    if (!outputFile.isEmpty()) {
        p.setStandardOutputFile(outputFile);
    } else {
        p.setProcessChannelMode(QProcess::MergedChannels);
    }
    p.start(program, args);
    // A program that never starts makes waitForStarted false, so the finish wait is skipped and
    // describeExit reports FailedToStart.
    const bool finished = p.waitForStarted() && p.waitForFinished(kToolTimeoutMs);
    ToolRun r;
    const QString said =
        QString::fromLocal8Bit(outputFile.isEmpty() ? p.readAll() : p.readAllStandardError()).trimmed();
    // A crash or a timeout fails even when the exit code reads 0.
    r.ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!r.ok)
        r.output = describeExit(p, program) + (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
    return r;
}

// gbak's environment: the engine settings of this process plus user and password.
QProcessEnvironment gbakEnvironment(const fb::ConnectParams& params) {
    // Runs before the environment is copied on the next line, so whatever it establishes for this
    // process is part of what gbak inherits.
    fb::PrepareEmbeddedEnvironment();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), params.user);
    // With an empty password any ISC_PASSWORD inherited from this process is dropped, so gbak does
    // not pick up a foreign value.
    if (params.password.isEmpty()) {
        env.remove(QStringLiteral("ISC_PASSWORD"));
    } else {
        env.insert(QStringLiteral("ISC_PASSWORD"), params.password);
    }
    return env;
}

// Each call attaches its own connection, which ends with this scope; the before and after counts
// therefore come from separate attachments.
Counts countsOf(const fb::ConnectParams& params) {
    fb::Connection c;
    c.attach(params);
    return CountDatabase(c);
}

// Reads the first column of the first row, which suits single-value queries such as COUNT(*).
int64_t scalar(fb::Connection& c, fb::Transaction& tx, const QString& sql) {
    fb::Statement st(c);
    st.prepare(tx, sql);
    st.execute(tx);
    return st.asInt(0);
}

// "/data/htrb.fdb" has no colon and is local; "C:\db\htrb.fdb" has its colon at index 1 followed
// by a slash, a drive letter, and is local; "server:/data/htrb.fdb" and "server/3050:htrb.fdb" are
// server paths.
bool isLocalPath(const QString& database) {
    const int colon = database.indexOf(':');
    return colon < 0 || (colon == 1 && database.size() > 2 && (database[2] == '/' || database[2] == '\\'));
}

// The file part of "host/port:path" or a plain path.
QString databaseFile(const QString& database) {
    // "server/3050:/data/htrb.fdb" gives "/data/htrb.fdb"; a local path is returned unchanged.
    return isLocalPath(database) ? database : database.mid(database.indexOf(':') + 1);
}

constexpr QFileDevice::Permissions kOthers =
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// The backup folder exists and keeps others out; empty when so, else why not (German).
QString prepareFolder(const QString& folder) {
    // A new folder gets owner rwx and group r-x with nothing for others; an existing folder is
    // only checked, never changed, and any single bit in kOthers refuses it.
    QFileInfo info(folder);
    if (!info.exists()) {
        if (!QDir().mkpath(folder))
            return QStringLiteral("Sicherungsordner %1 kann nicht angelegt werden").arg(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup);
        return {};
    }
    if (!info.isDir()) return QStringLiteral("%1 ist kein Ordner").arg(folder);
    if (info.permissions() & kOthers)
        return QStringLiteral("Sicherungsordner %1 ist für alle Benutzer lesbar; erst den Zugriff für andere "
                              "entziehen (chmod o-rwx)")
            .arg(folder);
    return {};
}

// Layout is ISO time on the first line, message after it; ReadFolderState parses exactly this.
// When the note cannot be opened the failure goes unrecorded.
void noteFailure(const QString& folder, const QDateTime& now, const QString& message) {
    QFile note(QDir(folder).filePath(QString::fromLatin1(kFailureNote)));
    if (!note.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    note.write((now.toString(Qt::ISODate) + QLatin1Char('\n') + message + QLatin1Char('\n')).toUtf8());
}

// Unpacks a compressed backup into `fbk`; empty when it is intact, else why not.
QString unpack(const QString& backupFile, const QString& fbk, const Tools& tools) {
    // Only the ".gz" ending is checked; gzip -d -c writes to stdout, redirected into fbk, and a
    // truncated or corrupt archive makes gzip exit nonzero.
    if (!backupFile.endsWith(QLatin1String(".gz")))
        return QStringLiteral("%1 ist keine Sicherung dieses Programms (*.fbk.gz)").arg(backupFile);
    const ToolRun r = runTool(tools.gzip, {QStringLiteral("-d"), QStringLiteral("-c"), backupFile},
                              QProcessEnvironment::systemEnvironment(), {}, fbk);
    return r.ok ? QString()
                : QStringLiteral("Sicherungsdatei %1 ist beschädigt (%2)").arg(backupFile, r.output);
}

// Restores `fbk` into `database` with gbak; empty on success, else why not.
QString gbakRestore(const QString& fbk, const fb::ConnectParams& target, bool replace, const Tools& tools) {
    // -c creates a new database and refuses an existing one; -rep replaces it.
    const ToolRun r =
        runTool(tools.gbak, {replace ? QStringLiteral("-rep") : QStringLiteral("-c"), fbk, target.database},
                gbakEnvironment(target));
    return r.ok ? QString() : r.output;
}

// The trial restore of a fresh backup and its comparison with the source; empty when it fits.
QString verify(const QString& fbk, const QString& workDir, const Counts& before, const Counts& after,
               const Tools& tools, Counts& copy) {
    // The probe database lies inside the work folder, so QTemporaryDir deletes it with everything
    // else.
    fb::ConnectParams trial;
    trial.database = QDir(workDir).filePath(QStringLiteral("probe.fdb"));
    const QString failed = gbakRestore(fbk, trial, false, tools);
    if (!failed.isEmpty()) return QStringLiteral("Probe-Wiederherstellung fehlgeschlagen: ") + failed;
    fb::Connection c;
    c.attach(trial);
    // Schema problems return before counting, so copy is set only for a copy whose schema passed.
    const QStringList schemaProblems = schema::CheckSchema(c);
    if (!schemaProblems.isEmpty()) return schemaProblems.join(QLatin1Char('\n'));
    copy = CountDatabase(c);
    c.detach();
    return CompareCounts(copy, before, after).join(QLatin1Char('\n'));
}

// A server's database exists when it can be opened; a local one when its file exists.
bool databaseExists(const fb::ConnectParams& params) {
    // Any fb::Error on attach counts as absent, whatever its cause.
    if (isLocalPath(params.database)) return QFileInfo::exists(params.database);
    try {
        fb::Connection c;
        c.attach(params);
        return true;
    } catch (const fb::Error&) {
        return false;
    }
}

QString summary(const Counts& c) {
    return QStringLiteral("%1 Aufträge, %2 Messdatensätze").arg(c.orders).arg(c.totalRecords());
}

} // namespace

// Sum over all order keys, including the -1 bucket for records without an order key.
int64_t Counts::totalRecords() const {
    int64_t n = 0;
    for (const auto& [key, count] : records)
        n += count;
    return n;
}

Counts CountDatabase(fb::Connection& connection) {
    // One snapshot transaction makes the order count and the per-order record counts describe the
    // same moment even while other writers keep storing.
    fb::Transaction tx(connection, fb::TxMode::Snapshot);
    Counts c;
    c.orders = scalar(connection, tx, QStringLiteral("SELECT COUNT(*) FROM AUFTRAEGE"));
    fb::Statement st(connection);
    st.prepare(tx, QStringLiteral("SELECT AUFTRAGKEY, COUNT(*) FROM MESSDATEN GROUP BY AUFTRAGKEY"));
    st.open(tx);
    while (st.fetch())
        c.records[st.isNull(0) ? -1 : st.asInt(0)] = st.asInt(1);
    tx.commit();
    return c;
}

QStringList CompareCounts(const Counts& copy, const Counts& before, const Counts& after) {
    QStringList problems;
    // min/max accept the range in either direction: before 10 and after 12, or before 12 and after
    // 10, both allow 10 to 12, so 11 fits and 13 is reported.
    auto outside = [](int64_t v, int64_t a, int64_t b) { return v < std::min(a, b) || v > std::max(a, b); };
    if (outside(copy.orders, before.orders, after.orders))
        problems << QStringLiteral(
                        "Die Sicherung hat %1 Aufträge, die Datenbank hatte %2 (vorher) bis %3 (nachher)")
                        .arg(copy.orders)
                        .arg(before.orders)
                        .arg(after.orders);
    // Keys from all three counts, with a missing key read as 0: an order created during the backup
    // has before 0 and after 50, so a copy without it (0) fits, while a copy with 60 is reported.
    std::map<int64_t, bool> keys;
    for (const Counts* c : {&copy, &before, &after})
        for (const auto& [key, count] : c->records)
            keys[key] = true;
    auto countOf = [](const Counts& c, int64_t key) {
        const auto it = c.records.find(key);
        return it == c.records.end() ? int64_t(0) : it->second;
    };
    for (const auto& [key, unused] : keys) {
        const int64_t v = countOf(copy, key), b = countOf(before, key), a = countOf(after, key);
        if (outside(v, b, a))
            problems << QStringLiteral(
                            "Auftrag %1: %2 Messdatensätze in der Sicherung, %3 (vorher) bis %4 (nachher) "
                            "in der Datenbank")
                            .arg(key)
                            .arg(v)
                            .arg(b)
                            .arg(a);
    }
    return problems;
}

// completeBaseName drops only the last suffix, so "htrb.main.fdb" yields "htrb.main"; a server
// prefix is cut off first by databaseFile.
QString BackupFileName(const QString& database, const QDateTime& time) {
    return QFileInfo(databaseFile(database)).completeBaseName() + QLatin1Char('-') +
           time.toString(QString::fromLatin1(kStampFormat)) + QString::fromLatin1(kSuffix);
}

QDateTime BackupFileTime(const QString& fileName, QString* stem) {
    // The greedy first group lets the stem contain hyphens; only the last digits-hyphen-digits
    // block before ".fbk.gz" is the stamp, and an impossible date still gives an invalid result.
    static const QRegularExpression re(QStringLiteral("^(.+)-(\\d{8}-\\d{6})\\.fbk\\.gz$"));
    const auto m = re.match(fileName);
    if (!m.hasMatch()) return {};
    if (stem) *stem = m.captured(1);
    return QDateTime::fromString(m.captured(2), QString::fromLatin1(kStampFormat));
}

BackupResult MakeBackup(const fb::ConnectParams& source, const QString& folder, const QDateTime& now,
                        const Tools& tools) {
    BackupResult result;
    // Writes the failure note only when the folder is a directory, because prepareFolder may have
    // failed before creating it. The early return destroys the work folder with every partial
    // file, so no backup name appears.
    auto fail = [&](const QString& why) {
        result.message = QStringLiteral("Sicherung von %1 fehlgeschlagen: %2").arg(source.database, why);
        if (QFileInfo(folder).isDir()) noteFailure(folder, now, result.message);
        return result;
    };
    if (const QString problem = prepareFolder(folder); !problem.isEmpty()) return fail(problem);
    // The work folder's name looks like no backup, and it goes with every file in it.
    QTemporaryDir work(QDir(folder).filePath(QStringLiteral(".in-arbeit-XXXXXX")));
    if (!work.isValid()) return fail(QStringLiteral("kein Arbeitsordner in %1").arg(folder));
    const QString fbk = work.filePath(QStringLiteral("sicherung.fbk"));
    // Taken before the first count, so milliseconds covers counting, dump, trial restore and
    // compression.
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    try {
        // Counted before gbak starts and again after it ends, which brackets the moment of gbak's
        // snapshot.
        const Counts before = countsOf(source);
        const ToolRun dump =
            runTool(tools.gbak, {QStringLiteral("-b"), QStringLiteral("-g"), source.database, fbk},
                    gbakEnvironment(source));
        if (!dump.ok) return fail(dump.output);
        const Counts after = countsOf(source);
        if (const QString wrong = verify(fbk, work.path(), before, after, tools, result.copy);
            !wrong.isEmpty())
            return fail(QStringLiteral("Prüfung der Sicherung: ") + wrong);
        const QString packed = work.filePath(QStringLiteral("sicherung.fbk.gz"));
        const ToolRun zip = runTool(tools.gzip, {QStringLiteral("-c"), QStringLiteral("-n"), fbk},
                                    QProcessEnvironment::systemEnvironment(), {}, packed);
        if (!zip.ok) return fail(zip.output);
        // Removing the plain dump first means the file unpack writes is fresh output of the
        // archive, not the earlier dump.
        QFile::remove(fbk);
        // The packed file must unpack to what was verified: read it back before it gets its name.
        if (const QString broken = unpack(packed, fbk, tools); !broken.isEmpty()) return fail(broken);
        // Named from the caller's `now`, not from when gbak actually ran.
        const QString target = QDir(folder).filePath(BackupFileName(source.database, now));
        // rw-r----- : owner read/write, group read, nothing for others.
        QFile::setPermissions(packed,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        // An existing file is refused, not overwritten, so a second backup with the same second's
        // stamp fails.
        if (QFileInfo::exists(target) || !QFile::rename(packed, target))
            return fail(QStringLiteral("%1 kann nicht angelegt werden").arg(target));
        result.ok = true;
        result.file = target;
    } catch (const fb::Error& e) {
        return fail(e.serverText());
    }
    result.milliseconds = QDateTime::currentMSecsSinceEpoch() - started;
    // The failure note is removed only on this success path.
    QFile::remove(QDir(folder).filePath(QString::fromLatin1(kFailureNote)));
    result.message = QStringLiteral("Sicherung %1 geprüft: %2").arg(result.file, summary(result.copy));
    return result;
}

RestoreResult RestoreBackup(const QString& backupFile, const fb::ConnectParams& target, bool replace,
                            const Tools& tools) {
    RestoreResult result;
    auto fail = [&](const QString& why) {
        result.message = QStringLiteral("Wiederherstellung von %1 fehlgeschlagen: %2").arg(backupFile, why);
        return result;
    };
    const bool local = isLocalPath(target.database);
    // Checked before the backup file or any work folder is touched.
    if (!replace && databaseExists(target))
        return fail(QStringLiteral("%1 besteht schon; überschreiben nur mit --replace").arg(target.database));
    if (!QFileInfo(backupFile).isFile()) return fail(QStringLiteral("Datei nicht gefunden"));
    // A local target is restored beside itself and moved over the old file only when complete.
    const QString workParent = local ? QFileInfo(target.database).absolutePath() : QDir::tempPath();
    QTemporaryDir work(QDir(workParent).filePath(QStringLiteral(".wiederherstellung-XXXXXX")));
    if (!work.isValid()) return fail(QStringLiteral("kein Arbeitsordner in %1").arg(workParent));
    const QString fbk = work.filePath(QStringLiteral("sicherung.fbk"));
    if (const QString broken = unpack(backupFile, fbk, tools); !broken.isEmpty()) return fail(broken);
    fb::ConnectParams into = target;
    if (local) into.database = work.filePath(QFileInfo(target.database).fileName());
    // A local restore always creates fresh inside the empty work folder; only a server target with
    // replace uses -rep directly on the target.
    if (const QString failed = gbakRestore(fbk, into, !local && replace, tools); !failed.isEmpty())
        return fail(failed);
    QFile::remove(fbk);
    try {
        fb::Connection c;
        c.attach(into);
        const QStringList problems = schema::CheckSchema(c);
        // On any failure here the work folder is discarded together with the restored file, and a
        // local target stays untouched.
        if (!problems.isEmpty()) return fail(problems.join(QLatin1Char('\n')));
        result.restored = CountDatabase(c);
        c.detach();
    } catch (const fb::Error& e) {
        return fail(e.serverText());
    }
    if (local) {
        // The old file is removed only with replace; between removal and rename the target path
        // does not exist.
        if (replace && QFileInfo::exists(target.database) && !QFile::remove(target.database))
            return fail(QStringLiteral("%1 kann nicht ersetzt werden").arg(target.database));
        if (!QFile::rename(into.database, target.database))
            return fail(QStringLiteral("%1 kann nicht angelegt werden").arg(target.database));
        // The file fb::EngineMarkerPath names beside the restored database, when present, moves
        // along to the target's name, replacing the target's own.
        const QString marker = fb::EngineMarkerPath(into.database);
        if (QFileInfo::exists(marker)) {
            QFile::remove(fb::EngineMarkerPath(target.database));
            QFile::rename(marker, fb::EngineMarkerPath(target.database));
        }
    }
    result.ok = true;
    result.message = QStringLiteral("Wiederhergestellt: %1 aus %2 (%3); die Datenbank hat alles, was die "
                                    "Programme brauchen")
                         .arg(target.database, backupFile, summary(result.restored));
    return result;
}

QStringList ApplyRetention(const QString& folder, const QString& database, int keepDays,
                           const QDateTime& now) {
    QStringList deleted;
    const QString ownStem = QFileInfo(databaseFile(database)).completeBaseName();
    // Strictly older than the limit is deleted: with keepDays 14, a stamp 14 days and one second
    // before now goes, one exactly 14 days old stays; keepDays 0 deletes everything stamped before
    // now.
    const QDateTime limit = now.addDays(-keepDays);
    const QStringList files =
        QDir(folder).entryList({QLatin1String("*") + QString::fromLatin1(kSuffix)}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QString stem;
        const QDateTime stamp = BackupFileTime(name, &stem);
        // The stem must match exactly, so pruning "htrb" leaves "htrb-test-…" alone, whose stem is
        // "htrb-test".
        if (!stamp.isValid() || stem != ownStem || stamp >= limit) continue;
        // A file that cannot be removed is skipped silently and left out of the result.
        if (QFile::remove(QDir(folder).filePath(name))) deleted << name;
    }
    return deleted;
}

FolderState ReadFolderState(const QString& folder) {
    FolderState s;
    const QDir dir(folder);
    // Backups of every database stem count here, not one database's only.
    for (const QString& name :
         dir.entryList({QLatin1String("*") + QString::fromLatin1(kSuffix)}, QDir::Files)) {
        const QDateTime stamp = BackupFileTime(name);
        if (stamp.isValid() && (!s.lastGood.isValid() || stamp > s.lastGood)) s.lastGood = stamp;
    }
    QFile note(dir.filePath(QString::fromLatin1(kFailureNote)));
    if (note.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(note.readAll());
        s.lastFailure = QDateTime::fromString(text.section(QLatin1Char('\n'), 0, 0), Qt::ISODate);
        s.failure = text.section(QLatin1Char('\n'), 1).trimmed();
        // An unparsable first line falls back to the note's modification time; without a note
        // lastFailure stays invalid.
        if (!s.lastFailure.isValid()) s.lastFailure = QFileInfo(note).lastModified();
    }
    return s;
}

} // namespace htrb::backup
