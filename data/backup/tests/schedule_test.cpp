/*
 * Tests the scheduling helpers and BackupWatch through a simulated pair of days, using fixed dates
 * and a temporary backup folder. The folder holds empty files whose names alone give the time of
 * the last good backup, plus a failure note whose first line is its time stamp. The watch test
 * steps tick through the hour, a running backup, a failure, the next day and a finished backup,
 * calling finished between them. It also checks that an installed timer keeps the watch from
 * starting anything.
 */
#include "backup/schedule.h"

#include "backup/backup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace htrb::backup;

TEST(Schedule, BackupIsDueAfterTheHourWhenTheDayHasNone) {
    const QDate today(2026, 3, 14);
    const QTime two(2, 0);
    const struct {
        const char* name;
        QTime now;
        QDateTime lastGood;
        bool timer;
        bool due;
    } cases[] = {
        {"before the hour", QTime(1, 59), QDateTime(today.addDays(-1), two), false, false},
        {"at the hour", QTime(2, 0), QDateTime(today.addDays(-1), two), false, true},
        {"later that day", QTime(14, 0), QDateTime(today.addDays(-3), two), false, true},
        {"never backed up", QTime(3, 0), QDateTime(), false, true},
        {"done today", QTime(3, 0), QDateTime(today, QTime(2, 1)), false, false},
        {"the package's timer does it", QTime(3, 0), QDateTime(), true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // "at the hour" is due because the check is strictly before the hour; "done today" is not
        // because the last good date equals today.
        EXPECT_EQ(BackupDue(QDateTime(today, k.now), two, k.lastGood, k.timer), k.due);
    }
}

TEST(Schedule, AgeTurnsRedAfterTwoDaysOrAFailure) {
    const QDateTime now(QDate(2026, 3, 14), QTime(12, 0));
    const struct {
        QDateTime lastGood, lastFailure;
        QString text;
        bool alarm;
    } cases[] = {
        {now.addSecs(-5 * 3600), {}, "Letzte Sicherung vor 5 Std.", false},
        {now.addSecs(-47 * 3600), {}, "Letzte Sicherung vor 47 Std.", false},
        {now.addDays(-2), {}, "Letzte Sicherung vor 2 Tagen", true},
        {now.addDays(-1), now.addSecs(-3600), "Letzte Sicherung fehlgeschlagen", true},
        {now.addSecs(-3600), now.addDays(-1), "Letzte Sicherung vor 1 Std.", false},
        {{}, {}, "Keine Sicherung", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text.toStdString());
        const AgeView v = DescribeAge(now, k.lastGood, k.lastFailure);
        EXPECT_EQ(v.text, k.text);
        EXPECT_EQ(v.alarm, k.alarm);
    }
}

TEST(Schedule, TimeOfDayFromTheSettings) {
    // The one-argument calls fall back to 02:00, as the two invalid inputs show.
    EXPECT_EQ(ParseTime("02:00"), QTime(2, 0));
    EXPECT_EQ(ParseTime(" 23:45 "), QTime(23, 45));
    EXPECT_EQ(ParseTime("3:05"), QTime(3, 5));
    EXPECT_EQ(ParseTime("25:00"), QTime(2, 0));
    EXPECT_EQ(ParseTime(""), QTime(2, 0));
}

namespace {
void touch(const QString& path, const QByteArray& content = {}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file closes when f leaves scope, so the content is on disk before the next tick reads
    // the folder.
    f.write(content);
}
} // namespace

// The bar starts one backup when the hour has come and the day has none, not another while it runs,
// none after it is there, and none again the same day after a failure.
TEST(Schedule, WatchStartsOneBackupADay) {
    QTemporaryDir dir;
    Settings s;
    s.folder = dir.path();
    BackupWatch watch(s, false);
    const QDate today(2026, 3, 14);
    // The last good backup is at 2026-03-12 02:00.
    touch(dir.filePath("HTRB_519-20260312-020000.fbk.gz"));

    // 01:30 is before the hour, and 47.5 hours since the last backup are shown as 47.
    auto step = watch.tick(QDateTime(today, QTime(1, 30)));
    EXPECT_FALSE(step.startBackup);
    EXPECT_EQ(step.view.text, "Letzte Sicherung vor 47 Std.");
    EXPECT_TRUE(watch.tick(QDateTime(today, QTime(2, 0))).startBackup);
    // running_ is still set from the start at 02:00.
    EXPECT_FALSE(watch.tick(QDateTime(today, QTime(2, 1))).startBackup) << "one at a time";
    EXPECT_EQ(watch.backupArguments("/d/HTRB_519.fdb"),
              (QStringList{"backup", "/d/HTRB_519.fdb", dir.path(), "--keep-days", "14"}));

    // Stamped 02:03 today, newer than the last good backup, so it counts as today's failure.
    touch(dir.filePath(kFailureNote), "2026-03-14T02:03:00\nSicherung von x fehlgeschlagen: y\n");
    // Clears the running state so that only the failure rule can hold the next start back.
    watch.finished();
    step = watch.tick(QDateTime(today, QTime(2, 4)));
    EXPECT_FALSE(step.startBackup) << "not again the same day after a failure";
    EXPECT_TRUE(step.view.alarm);
    EXPECT_EQ(step.failure, "Sicherung von x fehlgeschlagen: y");
    // The next day the failure is no longer today's, so the hour starts a backup again.
    EXPECT_TRUE(watch.tick(QDateTime(today.addDays(1), QTime(2, 0))).startBackup);

    QFile::remove(dir.filePath(kFailureNote));
    // A good backup at 2026-03-15 02:00:10, with the note gone.
    touch(dir.filePath("HTRB_519-20260315-020010.fbk.gz"));
    watch.finished();
    step = watch.tick(QDateTime(today.addDays(1), QTime(3, 0)));
    EXPECT_FALSE(step.startBackup);
    // 03:00 minus 02:00:10 is 2990 s, which gives 0 hours.
    EXPECT_EQ(step.view.text, "Letzte Sicherung vor 0 Std.");
    EXPECT_FALSE(step.view.alarm);

    BackupWatch withTimer(s, true);
    // With an installed timer nothing starts, even with no backup that day.
    EXPECT_FALSE(withTimer.tick(QDateTime(today.addDays(5), QTime(3, 0))).startBackup);
}
