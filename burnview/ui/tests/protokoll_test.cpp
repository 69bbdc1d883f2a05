/*
 * Changes two fields of order M100 and one of M200, then opens the change trail for M100 without a
 * modal loop. It expects three entries in order: creation, the Bau-Nr. change and the Tj change,
 * each with this process's user and program and a non-empty first column; the M200 change must not
 * appear.
 */
#include "uisite.h"

#include <QTableWidget>
#include <fb/session.h>
#include <htrbtest/db.h>

using namespace viewtest;

TEST(Protokoll, ShowsTheChosenOrdersChangesWithWhoMadeThem) {
    UiSite s;
    htrbtest::Exec(s.dm.htrbDB(),
                   "UPDATE AUFTRAEGE SET T_JUNCTION = 180, BAUNR = 'B-8' WHERE MESSNR = 'M100'");
    htrbtest::Exec(s.dm.htrbDB(), "UPDATE AUFTRAEGE SET BAUNR = 'X' WHERE MESSNR = 'M200'"); // another order
    s.main->chooseOrder("M100");
    // Keeps showTrail from blocking, so the table can be read right after it returns.
    s.main->showTrailModal = false;
    s.main->showTrail();
    ASSERT_NE(s.main->protokoll(), nullptr);
    const QTableWidget* table = s.main->protokoll()->table();
    EXPECT_TRUE(s.main->protokoll()->problem().isEmpty());
    QStringList entries;
    for (int r = 0; r < table->rowCount(); ++r) {
        entries << table->item(r, 1)->text();
        EXPECT_EQ(table->item(r, 2)->text(), htrb::fb::ProcessIdentity().user);
        EXPECT_EQ(table->item(r, 4)->text(), htrb::fb::ProcessIdentity().program);
        EXPECT_FALSE(table->item(r, 0)->text().isEmpty());
    }
    EXPECT_EQ(entries, QStringList({"neu", QString::fromUtf8("geändert: Bau-Nr. B-7 → B-8"),
                                    QString::fromUtf8("geändert: Sollwert Tj [°C] 175 → 180")}));
}
