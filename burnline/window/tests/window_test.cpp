// The window shows what the strand logic holds and hands clicks to it.
#include <window/foanlagenstatus.h>

#include <QDir>
#include <QFileInfo>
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

} // namespace
