#include "backup/schedule.h"

#include <QFileInfo>

namespace htrb::backup {

QTime ParseTime(const QString& text, const QTime& fallback) {
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    return t.isValid() ? t : fallback;
}

bool BackupDue(const QDateTime& now, const QTime& at, const QDateTime& lastGood, bool timerInstalled) {
    if (timerInstalled || now.time() < at) return false;
    return !lastGood.isValid() || lastGood.date() < now.date();
}

QString InstalledTimerUnit() {
    for (const char* dir : {"/etc/systemd/system", "/usr/lib/systemd/system", "/lib/systemd/system"}) {
        const QString unit = QString::fromLatin1(dir) + QStringLiteral("/htrb-backup.timer");
        if (QFileInfo::exists(unit)) return unit;
    }
    return {};
}

AgeView DescribeAge(const QDateTime& now, const QDateTime& lastGood, const QDateTime& lastFailure) {
    if (lastFailure.isValid() && (!lastGood.isValid() || lastFailure > lastGood))
        return {QStringLiteral("Letzte Sicherung fehlgeschlagen"), true};
    if (!lastGood.isValid()) return {QStringLiteral("Keine Sicherung"), true};
    const qint64 hours = std::max<qint64>(0, lastGood.secsTo(now) / 3600);
    const QString age =
        hours < 48 ? QStringLiteral("%1 Std.").arg(hours) : QStringLiteral("%1 Tagen").arg(hours / 24);
    return {QStringLiteral("Letzte Sicherung vor ") + age, hours >= 48};
}

} // namespace htrb::backup
