#include "burndesk/fomain.h"

#include <htrbtest/site.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace htrb;
using namespace htrb::desk;

TEST(FoMain, ButtonsFollowTheStrandsAndTheEndKeyEndsTheStartedPrograms) {
    htrbtest::TestSite site;
    site.writeIni("[Programm]\r\nErfassungsprogramm=" LAUNCHER_CHILD "\r\nAutostart_Strang=0\r\n");
    ASSERT_TRUE(site.start().ok);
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
    const qint64 pid = bar.launcher().handle(Slot::Strang1).pid();
    QTest::keyClick(bar.TBAuswertung, Qt::Key_End);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_FALSE(bar.TBVorgaben->isEnabled());
    QDeadlineTimer deadline(10000);
    while (strands[0].Started && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(strands[0].Started) << "ended without asking (AlleProcesseBeenden)";
    EXPECT_GT(pid, 0);
    qz::SetShuttingDown(false);
}
