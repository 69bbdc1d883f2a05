#include "uisite.h"

#include "view/dumpfile.h"

#include <QTest>
#include <QTimer>
#include <qzlib/ini.h>
#include <qzlib/str.h>

using namespace viewtest;

TEST(Auswertung, ChoosingAnOrderShowsItsHeaderAndLoadsItsRecords) {
    UiSite s;
    EXPECT_FALSE(s.main->buttonsEnabled());
    s.main->chooseOrder("M100");
    EXPECT_TRUE(s.main->buttonsEnabled());
    EXPECT_EQ(s.main->recordCountText(), QString::fromUtf8("30 Sätze"));
    const struct {
        const char* caption;
        const char* text;
    } header[] = {
        {"Bau-Nr.", "B-7"},
        {"Laufzeit", "1.000 h"},
        {"Restlaufzeit", "12,35 h"},
        {"Status", "Versuch aktiv"},
        {"Temp.Regelung", "Chip-Temperatur"},
        {"Tsoll", "T<sub>j</sub> 175,0 °C"},
    };
    for (const auto& h : header)
        EXPECT_EQ(s.main->headerText(QString::fromUtf8(h.caption)), QString::fromUtf8(h.text));
    EXPECT_EQ(qz::GetVar("AktAuftrag").toString(), "M100");
    TArrayCurve* tc3 = s.main->charts()->curve(CurveIndex("Tc3"));
    ASSERT_EQ(tc3->pointCount(), 30);
    bool found = false;
    EXPECT_EQ(tc3->getValueRange(found).lower, 121.0);
    EXPECT_EQ(tc3->getKeyRange(found).upper, 29.0);

    // A mode outside 0 … 2 shows no set temperature; an order without records loads none.
    s.main->chooseOrder("M200");
    EXPECT_EQ(s.main->headerText("Tsoll").trimmed(), "");
    EXPECT_EQ(s.main->recordCountText(), QString::fromUtf8("0 Sätze"));
    EXPECT_EQ(tc3->pointCount(), 0);
    s.main->chooseOrder("");
    EXPECT_FALSE(s.main->buttonsEnabled());
}

TEST(Auswertung, ToggleModeShowsOnePositionOrAllOthers) {
    UiSite s;
    s.main->chooseOrder("M100");
    s.main->setToggle(true);
    auto shown = [&] {
        QString positions;
        for (int p = 1; p <= 9; ++p)
            if (s.main->charts()->curve(CurveIndex(QString("Tc%1").arg(p)))->visible())
                positions += QString::number(p);
        return positions;
    };
    s.main->clickPosition(3, false);
    EXPECT_EQ(shown(), "12456789");
    s.main->clickPosition(3, true);
    EXPECT_EQ(shown(), "3");
    s.main->allPositions(true);
    EXPECT_EQ(shown(), "123456789");
}

TEST(Auswertung, OnlyTheCheckedGroupsGetAChart) {
    UiSite s;
    s.main->chooseOrder("M100");
    const int panel = s.main->charts()->height();
    for (int item = 0; item < kCurveItems; ++item)
        s.main->setCurveItem(item, item == 8 || item == 9);
    QCustomPlot* temp = s.main->charts()->chart(1);
    for (int c : {0, 2, 3})
        EXPECT_FALSE(s.main->charts()->chart(c)->isVisible()) << c;
    EXPECT_TRUE(temp->isVisible());
    EXPECT_EQ(temp->geometry(), QRect(0, 0, s.main->charts()->width(), panel - 1));
    for (int item = 0; item < kCurveItems; ++item)
        s.main->setCurveItem(item, false);
    for (int c = 0; c < kCharts; ++c)
        EXPECT_FALSE(s.main->charts()->chart(c)->isVisible()) << c;
    s.main->allCurves();
    for (int c = 0; c < kCharts; ++c)
        EXPECT_TRUE(s.main->charts()->chart(c)->isVisible()) << c;
}

TEST(Auswertung, RubberBandZoomsAllChartsAndUndoRestoresThem) {
    UiSite s;
    s.main->chooseOrder("M100");
    QApplication::processEvents();
    TChartPanel* charts = s.main->charts();
    QCustomPlot* temp = charts->chart(1);
    temp->replot();
    const QCPRange full = charts->timeRange(0);
    const int y = temp->axisRect()->center().y();
    const int x10 = int(temp->xAxis->coordToPixel(10)), x20 = int(temp->xAxis->coordToPixel(20));
    QTest::mousePress(temp, Qt::LeftButton, {}, QPoint(x10, y));
    QTest::mouseMove(temp, QPoint(x20, y));
    QTest::mouseRelease(temp, Qt::LeftButton, {}, QPoint(x20, y));
    for (int c = 0; c < kCharts; ++c) {
        EXPECT_NEAR(charts->timeRange(c).lower, 10, 0.1) << c;
        EXPECT_NEAR(charts->timeRange(c).upper, 20, 0.1) << c;
    }
    // A band drawn from right to left on another chart undoes the zoom everywhere.
    QCustomPlot* gate = charts->chart(3);
    gate->replot();
    const int gy = gate->axisRect()->center().y();
    QTest::mousePress(gate, Qt::LeftButton, {}, QPoint(x20, gy));
    QTest::mouseMove(gate, QPoint(x10, gy));
    QTest::mouseRelease(gate, Qt::LeftButton, {}, QPoint(x10, gy));
    for (int c = 0; c < kCharts; ++c)
        EXPECT_EQ(charts->timeRange(c), full) << c;
}

TEST(Auswertung, ChartSettingsPreviewAndCancel) {
    UiSite s;
    s.main->chooseOrder("M100");
    TArrayCurve* ud = s.main->charts()->curve(CurveIndex("U D"));
    const QColor old = s.main->settings().dr;
    QColor previewed;
    QTimer::singleShot(0, [&] {
        s.chartSettings.setColour(ColorRole::DR, QColor(1, 200, 3));
        previewed = ud->pen().color();
        s.chartSettings.absoluteDate->setChecked(true);
        s.chartSettings.reject();
    });
    s.main->editChartSettings();
    EXPECT_EQ(previewed, QColor(1, 200, 3));
    EXPECT_EQ(s.main->settings().dr, old);
    EXPECT_FALSE(s.main->settings().absoluteDate);
    EXPECT_EQ(ud->pen().color(), old);

    // Kept with OK: the curves take ZEITPUNKT as X.
    QTimer::singleShot(0, [&] {
        s.chartSettings.absoluteDate->setChecked(true);
        s.chartSettings.accept();
    });
    s.main->editChartSettings();
    bool found = false;
    EXPECT_DOUBLE_EQ(ud->getKeyRange(found).lower, 45352.25);
    EXPECT_TRUE(s.main->settings().absoluteDate);
}

TEST(Auswertung, AxisDialogOnAVerticalAxisStoresTheAxis) {
    UiSite s;
    s.main->chooseOrder("M100");
    QCPAxis* axis03 = s.main->charts()->valueAxis(3);
    QTimer::singleShot(0, [&] {
        s.axis.automatic->setChecked(false);
        s.axis.low->setValue(20);
        s.axis.high->setValue(180);
        s.axis.start->setValue(5);
        s.axis.end->setValue(95);
        s.axis.applyNow();
        s.axis.accept();
    });
    s.main->editAxis(1, axis03, QPoint(100, 100));
    EXPECT_EQ(axis03->range(), QCPRange(20, 180));
    const struct {
        const char* key;
        const char* value;
    } keys[] = {{"axis_03low", "20,00"},
                {"axis_03high", "180,00"},
                {"Axis_03IStart", "5,00"},
                {"Axis_03IEnde", "95,00"}};
    for (const auto& k : keys)
        EXPECT_EQ(qz::IniReadString("Chartsettings", k.key, "?"), k.value) << k.key;
    EXPECT_EQ(qz::IniReadString("Chartsettings", "axis_03auto", "?"), qz::BoolWord(false));
}

TEST(Auswertung, BackfillStopsAtTheFirstUnreadableFile) {
    UiSite s;
    s.main->chooseOrder("M100");
    const QString temp = qz::paths().Temppath;
    const QString good = qz::JoinPath(temp, "F1-31.txt"), bad = qz::JoinPath(temp, "F1-32.txt"),
                  later = qz::JoinPath(temp, "F1-33.txt");
    WriteDumpFile(good, Record(1, 31));
    QFile b(bad);
    b.open(QIODevice::WriteOnly);
    b.write("1\r\nzwei\r\n");
    b.close();
    WriteDumpFile(later, Record(1, 33));
    s.main->chooseBackfillFiles = [&] { return QStringList{good, bad, later}; };
    s.main->backfill();
    EXPECT_FALSE(QFile::exists(good));
    EXPECT_TRUE(QFile::exists(bad));
    EXPECT_TRUE(QFile::exists(later));
    s.main->refresh();
    EXPECT_EQ(s.main->recordCountText(), QString::fromUtf8("31 Sätze"));
}
