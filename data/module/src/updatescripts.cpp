#include "data/updatescripts.h"

#include "fb/script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <qzlib/cp1252.h>
#include <qzlib/fil.h>
#include <qzlib/log.h>

namespace htrb {
namespace {

QString loadScript(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw fb::Error(QStringLiteral("Skript nicht lesbar: ") + path);
    return qz::fromCp1252(f.readAll());
}

// Connects only when there is something to run, so an empty script succeeds on its own.
fb::ScriptResult runScript(const QString& script, const fb::ConnectParams& params) {
    if (fb::SplitScript(script).isEmpty() && fb::UnterminatedPart(script).isEmpty()) return {};
    try {
        fb::Connection c;
        c.attach(params);
        return fb::ExecuteScript(c, script);
    } catch (const fb::Error& e) {
        fb::ScriptResult failed;
        failed.ok = false;
        failed.error = e.serverText();
        return failed;
    }
}

// Replaces an older archive copy; the pending file goes only once its copy is safe.
QString archive(const QString& pending, const QString& target) {
    if (QFileInfo::exists(target) && !QFile::remove(target)) return {};
    if (!QFile::copy(pending, target)) return {};
    qz::DeleteFileRetry(pending);
    return target;
}

UpdateRun runOne(const QString& pending, const QString& archiveDir, const fb::ConnectParams& params) {
    const QString script = loadScript(pending);
    QDir().mkpath(archiveDir);
    const fb::ScriptResult result = runScript(script, params);
    for (const QString& skipped : result.skipped)
        qz::LogText(
            "DB",
            QStringLiteral("%1: isql-Befehl übergangen: %2").arg(QFileInfo(pending).fileName(), skipped));
    UpdateRun run;
    run.file = pending;
    run.ok = result.ok;
    run.error = result.error;
    run.statement = result.failedStatement;
    const QString name = QFileInfo(pending).fileName() + (result.ok ? QString() : QStringLiteral("_ERR"));
    run.archive = archive(pending, qz::JoinPath(archiveDir, name));
    return run;
}

QString findFile(const QString& dir, const QString& name) {
    // The technician's file name may come in any letter case, as on the original platform.
    const QStringList hits = QDir(dir).entryList({name}, QDir::Files);
    return hits.isEmpty() ? QString() : qz::JoinPath(dir, hits.first());
}

} // namespace

QList<UpdateRun> RunUpdateScripts(const QString& configPath, const fb::ConnectParams& params) {
    QList<UpdateRun> runs;
    const QString archiveDir = qz::JoinPath(configPath, QStringLiteral("UPDATES"));
    const QString main = findFile(configPath, QStringLiteral("UPDATE.SQL"));
    if (!main.isEmpty()) runs << runOne(main, archiveDir, params);
    // Collected once, sorted by name so the order does not depend on the file system.
    QStringList further;
    qz::FindFiles(further, qz::JoinPath(configPath, QStringLiteral("UPDATE_*")), false);
    for (const QString& file : further)
        runs << runOne(file, archiveDir, params);
    return runs;
}

} // namespace htrb
