/*
 * Drives the main button bar on a started TestSite installation. The first test checks that the
 * strand buttons take their captions and enabled state from the strand table, starts a strand with
 * a click, and ends everything with the End key, polling the event loop until the strand reports
 * that it stopped. The second test puts an empty backup file, named with a stamp from three hours
 * ago, into the configured backup folder and checks the age label. It then adds a failure note and
 * checks that the label turns red with the reason as its tooltip.
 */
#include "burndesk/fomain.h"

#include <htrbtest/site.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace htrb;
using namespace htrb::desk;

TEST(FoMain, ButtonsFollowTheStrandsAndTheEndKeyEndsTheStartedPrograms) {
    htrbtest::TestSite site;
    // With Autostart_Strang=0 the test starts the strand itself by clicking its button.
    // LAUNCHER_CHILD names the program that the click launches.
    site.writeIni("[Programm]\r\nErfassungsprogramm=" LAUNCHER_CHILD "\r\nAutostart_Strang=0\r\n");
    ASSERT_TRUE(site.start().ok);
    // The third entry is default-constructed and has no name, so its button is expected to be
    // hidden.
    std::array<TStrangdef, kMaxStrands> strands{TStrangdef{"Strang 1", "STRANG1", false, true},
                                                TStrangdef{"Linie 2", "LINIE2", false, false}, TStrangdef{}};
    TFoMain bar(strands, 2);
    bar.show();
    EXPECT_EQ(bar.Tb1->text(), "Strang 1");
    EXPECT_TRUE(bar.Tb1->isEnabled());
    EXPECT_EQ(bar.TB2->text(), "Linie 2");
    EXPECT_FALSE(bar.TB2->isEnabled()) << "inactive strand";
    EXPECT_TRUE(bar.TB3->isHidden()) << "no name, no button";
    EXPECT_GE(bar.width(), 1920);

    QTest::mouseClick(bar.Tb1, Qt::LeftButton);
    ASSERT_TRUE(strands[0].Started);
    // The process id is read before the End key, so the test can confirm that a real process had
    // been launched.
    const qint64 pid = bar.launcher().handle(Slot::Strang1).pid();
    QTest::keyClick(bar.TBAuswertung, Qt::Key_End);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_FALSE(bar.TBVorgaben->isEnabled());
    // Polls for up to 10 s, in slices of 20 ms, until the bar clears Started.
    QDeadlineTimer deadline(10000);
    while (strands[0].Started && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(strands[0].Started) << "ended without asking (AlleProcesseBeenden)";
    EXPECT_GT(pid, 0);
    // Clears the shutdown flag, so tests that run later in the same process are not affected by
    // it.
    qz::SetShuttingDown(false);
}

// The bar shows the age of the last good backup from the [BACKUP] folder, red after a failed one.
TEST(FoMain, ShowsTheLastBackupsAgeAndAFailureInRed) {
    QTemporaryDir folder;
    // The file name carries a stamp from three hours ago in yyyyMMdd-HHmmss form, which matches
    // the expected "vor 3 Std.".
    const QString stamp = QDateTime::currentDateTime().addSecs(-3 * 3600).toString("yyyyMMdd-HHmmss");
    QFile good(QDir(folder.path()).filePath("HTRB_519-" + stamp + ".fbk.gz"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.close();
    htrbtest::TestSite site;
    site.writeIni(
        ("[Programm]\r\nAutostart_Strang=0\r\n[BACKUP]\r\nOrdner=" + folder.path() + "\r\n").toUtf8());
    ASSERT_TRUE(site.start().ok);
    std::array<TStrangdef, kMaxStrands> strands{};
    {
        // Kept in its own scope, so the first bar is gone before the failure note exists and the
        // second bar reads the folder afresh.
        TFoMain bar(strands, 0);
        bar.show();
        EXPECT_EQ(bar.LBSicherung->text(), "Letzte Sicherung vor 3 Std.");
        EXPECT_FALSE(bar.LBSicherung->styleSheet().contains("red"));
        bar.hide();
    }
    QFile note(QDir(folder.path()).filePath("letzte-sicherung-fehlgeschlagen.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    // The note's first line is a timestamp and its second line is the reason, which the bar is
    // expected to show as its tooltip.
    note.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() +
               "\nSicherung fehlgeschlagen: Platte voll\n");
    note.close();
    TFoMain bar(strands, 0);
    bar.show();
    EXPECT_EQ(bar.LBSicherung->text(), "Letzte Sicherung fehlgeschlagen");
    EXPECT_TRUE(bar.LBSicherung->styleSheet().contains("red"));
    EXPECT_EQ(bar.LBSicherung->toolTip(), "Sicherung fehlgeschlagen: Platte voll");
}
