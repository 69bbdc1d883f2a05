// The window shows what the strand logic holds and hands clicks to it.
#include <window/foanlagenstatus.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <htrbtest/site.h>

using namespace burnline;

namespace {

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        site.writeIni("[HTRB27_1]\r\nIPAdresse=127.0.0.1\r\nPort=1\r\n");
        ASSERT_TRUE(site.start().ok);
        ASSERT_TRUE(logic.FormCreate({"HTRB27_1"}));
    }
    htrbtest::TestSite site{"BURNLINE", {"HTRB27_1"}};
    TAnlagenstatus logic;
    TFoAnlagenstatus window{logic};
};

TEST_F(Window, DrawsCellsLabelsAndTheFrozenTrafficList) {
    logic.ShowValue("idrm3", 3, false, 0.1234);
    logic.ShowValue("ugneg_05", 2, false, -1);
    logic.board.state = TStateLabel{"AKTIV", QColor(0, 255, 0), 40};
    logic.board.Stoerlabel = "Haube offen NEG.3";
    logic.LogLine(3, "Z;");
    window.refresh();
    EXPECT_EQ(window.cell("idrm3")->text(), "0,123");
    EXPECT_EQ(window.cell("ugneg_05")->text(), "-,-");
    EXPECT_FALSE(window.cell("ugneg_05")->isEnabled());
    EXPECT_EQ(window.AnlagenstatusLabel->text(), "AKTIV");
    EXPECT_EQ(window.Stoerlabel->text(), "Haube offen NEG.3");
    EXPECT_EQ(window.Logging->count(), 1);

    window.Check_Stop->click();
    logic.LogLine(3, "D;");
    window.refresh();
    EXPECT_EQ(window.Logging->count(), 1);
    window.Check_Stop->click();
    for (int i = 0; i < 45; ++i)
        logic.LogLine(2, QString::number(i));
    window.refresh();
    EXPECT_EQ(window.Logging->count(), 40);
    EXPECT_EQ(window.Logging->item(39)->text(), "44");
}

TEST_F(Window, ManualFieldEditsReachTheLogicWithinTheirRange) {
    window.manualField(0)->setValue(150);
    EXPECT_DOUBLE_EQ(logic.manual.Solltemp, 150);
    window.manualField(0)->setValue(250); // beyond 200 °C
    EXPECT_DOUBLE_EQ(logic.manual.Solltemp, 200);
}

TEST_F(Window, DoubleClickSnapshotIsSavedInTheCurrentFolder) {
    const QString old = QDir::currentPath();
    QDir::setCurrent(site.root());
    const QString file = window.ScrollBox1DblClick();
    QDir::setCurrent(old);
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("Snapshot_"));
    EXPECT_GT(QFileInfo(file).size(), 0);
}

// A wide, shallow board: 1920 wide, 300 high raised to the minimum of 302, the top area 266 high with
// everything in view, the traffic list below it.
TEST_F(Window, OpensAtItsSizeWithTheTopAreaInViewAndTheGroupsRoomy) {
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(1920, 302));
    auto* top = window.findChild<QScrollArea*>();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 1920, 266));
    EXPECT_FALSE(top->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(top->verticalScrollBar()->isVisible());
    EXPECT_GE(window.Logging->mapTo(&window, QPoint(0, 0)).y(), 266);
    EXPECT_LE(window.Logging->mapTo(&window, QPoint(0, window.Logging->height())).y(), 302);
    const QRect area(QPoint(0, 0), top->widget()->size());
    for (const QGroupBox* g : window.findChildren<QGroupBox*>()) {
        const QRect r(g->mapTo(top->widget(), QPoint(0, 0)), g->size());
        EXPECT_TRUE(area.contains(r)) << g->title().toStdString();
        EXPECT_GE(g->width(), g->minimumSizeHint().width()) << g->title().toStdString();
        EXPECT_GE(g->height(), g->minimumSizeHint().height()) << g->title().toStdString();
    }
}

TEST_F(Window, ClosesWithItsPositionAndOpensThereAtTheNextStart) {
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), QPoint(logic.settings.left, logic.settings.top));
    window.move(12, 700);
    window.close();
    EXPECT_EQ(qz::IniReadInteger("HTRB27_1", "left", 0), 12);
    EXPECT_EQ(qz::IniReadInteger("HTRB27_1", "top", 0), 700);

    TAnlagenstatus next;
    ASSERT_TRUE(next.FormCreate({"HTRB27_1"}));
    TFoAnlagenstatus nextWindow(next);
    nextWindow.show();
    QApplication::processEvents();
    EXPECT_EQ(nextWindow.pos(), QPoint(12, 700));
}

TEST_F(Window, ErrorPanelShowsItsTextCentredInSixteenPointsWithLineBreaks) {
    logic.ShowErrorPanel("Auftrag T-0001<BR>muss zuerst beendet werden");
    window.refresh();
    EXPECT_TRUE(window.Fehlerpanel->isVisibleTo(&window));
    QTextDocument shown;
    shown.setHtml(window.Fehlerpanel->text());
    EXPECT_EQ(shown.toPlainText(), "Auftrag T-0001\nmuss zuerst beendet werden");
    const QTextBlock block = shown.begin();
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(block.begin().fragment().charFormat().fontPointSize(), 16);
}

} // namespace
