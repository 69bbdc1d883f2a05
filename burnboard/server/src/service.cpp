/*
 * Runs the board's round: each tick opens the database if needed, refreshes the strand model, and
 * lets the alert watcher judge the strands, the database's health and the age of backups. Each
 * resulting notice is journalled and sent, and every strand is then handed its open alerts. The
 * journal's resumption runs once, after the first successful refresh. Waiting journal rows are
 * written only when the database is reachable and accepts writes.
 */
#include "boardserver/service.h"

#include <QDir>
#include <backup/backup.h>
#include <backup/schedule.h>
#include <fb/error.h>
#include <qzlib/log.h>

namespace board {

BoardService::BoardService(Database database, const AlertSettings& alerts, const QString& alertCommand,
                           AlertSender::Timing sending, QObject* parent)
    : QObject(parent), database_(std::move(database)), model_(database_.connection), watcher_(alerts),
      sender_(alertCommand, sending) {
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void BoardService::start(int ms) {
    // A first round at once, so the board has data before the first timer period has passed.
    tick();
    timer_.start(ms);
}

void BoardService::tick(const QDateTime& now) {
    // Kept so that only changes are logged: one line when the database is lost and one when it is
    // back.
    const bool wasOk = databaseOk_;
    try {
        if (!opened_) {
            database_.open();
            opened_ = true;
        }
        model_.refresh();
        if (!resumed_) {
            // Runs only after a refresh has succeeded; if a database error is thrown here,
            // resumed_ stays false and the next tick tries again.
            watcher_.resume(journal_.resume(database_.connection()), now);
            resumed_ = true;
        }
        databaseOk_ = true;
        writable_ = AcceptsWrites(database_.connection());
    } catch (const htrb::fb::Error& e) {
        databaseOk_ = false;
        if (wasOk)
            qz::LogText("DB", QStringLiteral("Übersicht: Datenbank nicht erreichbar: ") + e.serverText());
    }
    if (databaseOk_ && !wasOk) qz::LogText("DB", QStringLiteral("Übersicht: Datenbank wieder erreichbar"));

    // A machine without the folder keeps its backups elsewhere: nothing to say about them here.
    if (!backupFolder_.isEmpty() && QDir(backupFolder_).exists()) {
        const htrb::backup::FolderState backups = htrb::backup::ReadFolderState(backupFolder_);
        const htrb::backup::AgeView age =
            htrb::backup::DescribeAge(now, backups.lastGood, backups.lastFailure);
        watcher_.setBackupAlarm(age.alarm ? age.text : QString());
    }
    // Runs even when the round failed, with databaseOk_ false, so the outage itself can become a
    // notice; writable_ keeps its value from the last successful round.
    for (const Notice& notice : watcher_.evaluate(model_.strands(), databaseOk_, now, writable_)) {
        journal_.note(notice);
        sender_.send(notice);
    }
    for (const QJsonValue& s : model_.strands()) {
        const QString strand = s["strand"].toString();
        model_.setAlerts(strand, watcher_.openFor(strand));
    }
    // Notices journalled while the database was away or read-only wait until a round finds it
    // writable.
    if (databaseOk_ && writable_ && journal_.waiting() > 0) journal_.flush(database_.connection());
}

} // namespace board
