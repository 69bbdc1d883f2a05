/*
 * Decides when a backup should start and how old the last one looks, from a configured time of day
 * and the backup folder's state. ParseTime reads the configured hour, BackupDue compares the
 * current time with that hour and the date of the last good backup, and DescribeAge turns the last
 * good and last failed times into a text and an alarm flag. BackupWatch::tick reads the folder on
 * every call, builds the view and sets startBackup. Once it starts a backup, running_ stays set,
 * and tick never clears it, so no second start follows while it stays set.
 */
#include "backup/schedule.h"

#include "backup/backup.h"

#include <QFileInfo>

namespace htrb::backup {

QTime ParseTime(const QString& text, const QTime& fallback) {
    // The "H:mm" format takes one- or two-digit hours, so "3:05" and "02:00" both parse. An
    // impossible time such as "25:00", or an empty text, is invalid and yields the fallback.
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    return t.isValid() ? t : fallback;
}

bool BackupDue(const QDateTime& now, const QTime& at, const QDateTime& lastGood, bool timerInstalled) {
    // Due from the hour itself on: at 01:59 against 02:00 this returns false, and at 02:00 it goes
    // on. An installed timer means backups are never started from here.
    if (timerInstalled || now.time() < at) return false;
    // Due when there is no good backup or the last one is from an earlier calendar date; a good
    // backup at 02:01 today makes 03:00 not due.
    return !lastGood.isValid() || lastGood.date() < now.date();
}

QString InstalledTimerUnit() {
    // Checks the systemd unit folders in this order and returns the first path that exists, or an
    // empty string when none does.
    for (const char* dir : {"/etc/systemd/system", "/usr/lib/systemd/system", "/lib/systemd/system"}) {
        const QString unit = QString::fromLatin1(dir) + QStringLiteral("/htrb-backup.timer");
        if (QFileInfo::exists(unit)) return unit;
    }
    return {};
}

AgeView DescribeAge(const QDateTime& now, const QDateTime& lastGood, const QDateTime& lastFailure) {
    // A failure newer than the last good backup wins over any age, and so does a failure when no
    // backup ever succeeded.
    if (lastFailure.isValid() && (!lastGood.isValid() || lastFailure > lastGood))
        return {QStringLiteral("Letzte Sicherung fehlgeschlagen"), true};
    if (!lastGood.isValid()) return {QStringLiteral("Keine Sicherung"), true};
    // Integer division truncates, so 47 h 59 min gives 47. The clamp turns a last good time in the
    // future into 0 hours.
    const qint64 hours = std::max<qint64>(0, lastGood.secsTo(now) / 3600);
    const QString age =
        hours < 48 ? QStringLiteral("%1 Std.").arg(hours) : QStringLiteral("%1 Tagen").arg(hours / 24);
    return {QStringLiteral("Letzte Sicherung vor ") + age, hours >= 48};
}

BackupWatch::BackupWatch(Settings settings, bool timerInstalled)
    : settings_(std::move(settings)), timerInstalled_(timerInstalled) {}

BackupWatch::Step BackupWatch::tick(const QDateTime& now) {
    // Read again on every tick, so backups and failure notes written by another process between
    // ticks are seen.
    const FolderState state = ReadFolderState(settings_.folder);
    Step step;
    step.view = DescribeAge(now, state.lastGood, state.lastFailure);
    step.failure = state.failure;
    // A failed backup of the day is not tried again each minute; the next day's hour tries again.
    const bool failedToday = state.lastFailure.isValid() && state.lastFailure.date() == now.date() &&
                             (!state.lastGood.isValid() || state.lastFailure > state.lastGood);
    step.startBackup =
        !running_ && !failedToday && BackupDue(now, settings_.time, state.lastGood, timerInstalled_);
    // Set only here and never cleared by tick.
    if (step.startBackup) running_ = true;
    return step;
}

// The argument order is the subcommand, database, folder, then "--keep-days" with the retention
// count from the settings.
QStringList BackupWatch::backupArguments(const QString& database) const {
    return {QStringLiteral("backup"), database, settings_.folder, QStringLiteral("--keep-days"),
            QString::number(settings_.keepDays)};
}

} // namespace htrb::backup
