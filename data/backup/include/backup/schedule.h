#pragma once
// When a backup is due and how old the last good one is, for the launcher bar.
#include <QDateTime>
#include <QString>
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

} // namespace htrb::backup
