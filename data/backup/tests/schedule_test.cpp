#include "backup/schedule.h"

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
    EXPECT_EQ(ParseTime("02:00"), QTime(2, 0));
    EXPECT_EQ(ParseTime(" 23:45 "), QTime(23, 45));
    EXPECT_EQ(ParseTime("3:05"), QTime(3, 5));
    EXPECT_EQ(ParseTime("25:00"), QTime(2, 0));
    EXPECT_EQ(ParseTime(""), QTime(2, 0));
}
