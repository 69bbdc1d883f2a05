#pragma once
// When a backup is due and how old the last good one is, for the launcher bar.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

namespace htrb::backup {

// [BACKUP] Ordner / Behalten_Tage / Uhrzeit.
struct Settings {
    QString folder;
    int keepDays = 14;
    QTime time = QTime(2, 0);
};
// "HH:mm"; the default for anything else.
QTime ParseTime(const QString& text, const QTime& fallback = QTime(2, 0));

// The desktop program backs up itself only when the package's systemd timer does not: at or after
// the day's time when the folder holds no backup of that day.
bool BackupDue(const QDateTime& now, const QTime& at, const QDateTime& lastGood, bool timerInstalled);
// The unit file the package installs (first existing of the usual places; empty when none).
QString InstalledTimerUnit();

struct AgeView {
    QString text;
    bool alarm = false; // red: older than two days, none at all, or the last one failed
};
AgeView DescribeAge(const QDateTime& now, const QDateTime& lastGood, const QDateTime& lastFailure);

// What the launcher bar does about backups, minute by minute: shows the age of the last good one
// and starts one when due, at most one at a time.
class BackupWatch {
public:
    BackupWatch(Settings settings, bool timerInstalled);
    struct Step {
        AgeView view;
        QString failure;          // the last failure's text (empty: none)
        bool startBackup = false; // the caller runs htrbdb with backupArguments() and calls finished()
    };
    Step tick(const QDateTime& now);
    void finished() { running_ = false; }
    // htrbdb's arguments for a backup of `database` into the folder with the kept days.
    QStringList backupArguments(const QString& database) const;
    const Settings& settings() const { return settings_; }

private:
    Settings settings_;
    bool timerInstalled_;
    bool running_ = false;
};

} // namespace htrb::backup
