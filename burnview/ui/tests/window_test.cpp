/*
 * Exercises the main evaluation window on the UiSite orders M100, with 30 records, and M200, with
 * none. The tests cover what choosing, refreshing and cancelling an order load does to the header,
 * chooser list and curves; how charts and curves are shown, zoomed and styled through the settings
 * and axis dialogs; and back-fill and archiving. Modal dialogs are driven from zero-delay timers,
 * which run once the dialog's event loop turns. Database changes go through execSql in their own
 * committed transaction. Screen texts are German, with a comma as decimal mark.
 */
#include "uisite.h"

#include "view/dumpfile.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <qzlib/ini.h>
#include <qzlib/str.h>
#include <thread>

using namespace viewtest;

TEST(Auswertung, ChoosingAnOrderShowsItsHeaderAndLoadsItsRecords) {
    UiSite s;
    // No order is chosen yet, so the buttons are off.
    EXPECT_FALSE(s.main->buttonsEnabled());
    s.main->chooseOrder("M100");
    EXPECT_TRUE(s.main->buttonsEnabled());
    EXPECT_EQ(s.main->recordCountText(), QString::fromUtf8("30 Sätze"));
    // RESTLAUFZEIT 12.345 shows as 12,35 h, and REGELMODUS 1 reads Chip-Temperatur, showing
    // T_JUNCTION 175 as Tj.
    const struct {
        const char* caption;
        const char* text;
    } header[] = {
        {"Bau-Nr.", "B-7"},
        {"Laufzeit", "1000 h"},
        {"Restlaufzeit", "12,35 h"},
        {"Status", "Versuch aktiv"},
        {"Temp.Regelung", "Chip-Temperatur"},
        {"Tsoll", "T<sub>j</sub> 175,0 °C"},
    };
    for (const auto& h : header)
        EXPECT_EQ(s.main->headerText(QString::fromUtf8(h.caption)), QString::fromUtf8(h.text));
    // The chosen order is also kept in the global variable AktAuftrag.
    EXPECT_EQ(qz::GetVar("AktAuftrag").toString(), "M100");
    TArrayCurve* tc3 = s.main->charts()->curve(CurveIndex("Tc3"));
    ASSERT_EQ(tc3->pointCount(), 30);
    bool found = false;
    // Tc3 is TC[2] = 120 + n, so record 1 gives the lowest value, 121; the key is ZEIT_STD, which
    // is 29 for record 30.
    EXPECT_EQ(tc3->getValueRange(found).lower, 121.0);
    EXPECT_EQ(tc3->getKeyRange(found).upper, 29.0);

    // A mode outside 0 … 2 shows no set temperature; an order without records loads none.
    s.main->chooseOrder("M200");
    EXPECT_EQ(s.main->headerText("Tsoll").trimmed(), "");
    EXPECT_EQ(s.main->recordCountText(), QString::fromUtf8("0 Sätze"));
    EXPECT_EQ(tc3->pointCount(), 0);
    // An empty number deselects the order and turns the buttons off again.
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
    // In toggle mode, an unchecked position hides only itself, and a checked one shows only
    // itself.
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
    // Only items 8 and 9 stay checked, and only the temperature chart is expected to remain.
    for (int item = 0; item < kCurveItems; ++item)
        s.main->setCurveItem(item, item == 8 || item == 9);
    QCustomPlot* temp = s.main->charts()->chart(1);
    for (int c : {0, 2, 3})
        EXPECT_FALSE(s.main->charts()->chart(c)->isVisible()) << c;
    EXPECT_TRUE(temp->isVisible());
    // The single visible chart takes the panel's full width and its height less one pixel.
    EXPECT_EQ(temp->geometry(), QRect(0, 0, s.main->charts()->width(), panel - 1));
    for (int item = 0; item < kCurveItems; ++item)
        s.main->setCurveItem(item, false);
    for (int c = 0; c < kCharts; ++c)
        EXPECT_FALSE(s.main->charts()->chart(c)->isVisible()) << c;
    // allCurves brings every chart back.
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
    // The full time range, kept for comparison after the undo.
    const QCPRange full = charts->timeRange(0);
    const int y = temp->axisRect()->center().y();
    // Pixels of times 10 and 20 on the unzoomed axis.
    const int x10 = int(temp->xAxis->coordToPixel(10)), x20 = int(temp->xAxis->coordToPixel(20));
    QTest::mousePress(temp, Qt::LeftButton, {}, QPoint(x10, y));
    QTest::mouseMove(temp, QPoint(x20, y));
    QTest::mouseRelease(temp, Qt::LeftButton, {}, QPoint(x20, y));
    // A left-to-right band on one chart sets the same time range on every chart.
    for (int c = 0; c < kCharts; ++c) {
        EXPECT_NEAR(charts->timeRange(c).lower, 10, 0.1) << c;
        EXPECT_NEAR(charts->timeRange(c).upper, 20, 0.1) << c;
    }
    // A band drawn from right to left on another chart undoes the zoom everywhere.
    QCustomPlot* gate = charts->chart(3);
    gate->replot();
    const int gy = gate->axisRect()->center().y();
    // Pressing at x20 and releasing at x10 draws the band from right to left.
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
    // Runs inside editChartSettings's dialog: the colour change shows on the U D curve at once,
    // and reject drops it together with the date switch.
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
    // ZEITPUNKT of record 1 is 45352.25, and it is now the lowest key.
    EXPECT_DOUBLE_EQ(ud->getKeyRange(found).lower, 45352.25);
    EXPECT_TRUE(s.main->settings().absoluteDate);
}

TEST(Auswertung, AxisDialogOnAVerticalAxisStoresTheAxis) {
    UiSite s;
    s.main->chooseOrder("M100");
    QCPAxis* axis03 = s.main->charts()->valueAxis(3);
    // Inside editAxis's dialog, sets a manual range of 20 to 180 with start 5 and end 95 for axis
    // 3, then applies and accepts.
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
    // Stored in section Chartsettings, under keys with the two-digit axis number, with two
    // decimals and a comma.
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
    // Content the dump reader rejects, as the kept file and the record count below show.
    b.write("1\r\nzwei\r\n");
    b.close();
    WriteDumpFile(later, Record(1, 33));
    s.main->chooseBackfillFiles = [&] { return QStringList{good, bad, later}; };
    s.main->backfill();
    // The file before the bad one goes in; the bad one and every file after it stay.
    EXPECT_FALSE(QFile::exists(good));
    EXPECT_TRUE(QFile::exists(bad));
    EXPECT_TRUE(QFile::exists(later));
    s.main->refresh();
    // 30 stored records plus record 31 only.
    EXPECT_EQ(s.main->recordCountText(), QString::fromUtf8("31 Sätze"));
}

namespace {

void execSql(UiSite& s, const QString& sql) {
    // Runs in its own transaction, committed before returning, so the window's next read sees the
    // change.
    fb::Transaction tx(s.db.conn());
    fb::Statement st(s.db.conn());
    st.prepare(tx, sql);
    st.execute(tx);
    tx.commit();
}

QPushButton* button(QWidget* window, const QString& text) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    // A missing button fails the test and yields nullptr.
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

QComboBox* chooser(UiSite& s) {
    return s.main->findChild<QComboBox*>("LookupAuftrag");
}

QStringList chooserItems(UiSite& s) {
    QStringList items;
    for (int i = 0; i < chooser(s)->count(); ++i)
        items << chooser(s)->itemText(i);
    return items;
}

} // namespace

TEST(Auswertung, AnOrderRenamedMeanwhileIsSaidMissingAndNothingElseIsShown) {
    UiSite s;
    // Keys reach the box only while its window is active.
    QApplication::setActiveWindow(s.main.get());
    QComboBox* box = chooser(s);
    box->setFocus();
    // Down from the empty first item moves to M100, and Return takes it.
    QTest::keyClick(box, Qt::Key_Down); // M100
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(s.main->order().MESSNR, "M100");
    QTest::keyClick(box, Qt::Key_Down); // M200
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(s.main->order().MESSNR, "M200");
    // Renamed behind the window, while the box still lists M100.
    execSql(s, "UPDATE AUFTRAEGE SET MESSNR = 'M300' WHERE MESSNR = 'M100'");
    const size_t asked = s.site.dialogs().size();
    QTest::keyClick(box, Qt::Key_Up); // the old number, still in the list
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(s.site.dialogs().size(), asked + 1);
    EXPECT_EQ(s.site.dialogs().back().kind, qz::DialogKind::Notice);
    EXPECT_TRUE(s.site.dialogs().back().text.startsWith(QString::fromUtf8("Auftrag M100 nicht gefunden")));
    // Neither the previous order nor any header value or curve point stays shown.
    EXPECT_NE(s.main->order().MESSNR, "M200") << "the previous order is not shown under the old number";
    EXPECT_EQ(s.main->headerText("Bau-Nr."), "");
    EXPECT_EQ(s.main->headerText("Status"), "");
    EXPECT_EQ(s.main->charts()->curve(CurveIndex("Tc1"))->pointCount(), 0);
    EXPECT_FALSE(s.main->buttonsEnabled());
    // The list is read anew: M300 appears, M100 is gone, and the empty item is current.
    EXPECT_EQ(chooserItems(s), (QStringList{"", "M200", "M300"})) << "the list is read again";
    EXPECT_EQ(box->currentText(), "");

    // M300 is the same row under its new number, with its 30 records.
    s.main->chooseOrder("M300");
    EXPECT_EQ(s.main->headerText("Bau-Nr."), "B-7");
    EXPECT_EQ(s.main->recordCountText(), QString::fromUtf8("30 Sätze"));
}

TEST(Auswertung, RefreshReadsTheOrderRowAgainAndShowsAnUnknownStatusAsItIs) {
    UiSite s;
    s.main->chooseOrder("M100");
    ASSERT_EQ(s.main->headerText("Status"), "Versuch aktiv");
    execSql(s, "UPDATE AUFTRAEGE SET STATUS = 'Versuch beendet', RESTLAUFZEIT = 0 WHERE AUFTRAGKEY = 1");
    // Record 31 is added in the meantime, and aktualisieren reads it together with the order row.
    EXPECT_EQ(s.dm.BackfillRecord(Record(1, 31)).status, htrb::StoreStatus::Stored);
    QTest::mouseClick(button(s.main.get(), "aktualisieren"), Qt::LeftButton);
    EXPECT_EQ(s.main->headerText("Status"), "Versuch beendet");
    EXPECT_EQ(s.main->headerText("Restlaufzeit"), "0,00 h");
    EXPECT_EQ(s.main->recordCountText(), QString::fromUtf8("31 Sätze"));

    execSql(s, "UPDATE AUFTRAEGE SET STATUS = 'Wartung' WHERE AUFTRAGKEY = 1");
    QTest::mouseClick(button(s.main.get(), "aktualisieren"), Qt::LeftButton);
    // A status outside the known words is shown unchanged.
    EXPECT_EQ(s.main->headerText("Status"), "Wartung") << "not shown as \"Angelegt\"";

    // With the row deleted, aktualisieren reports the order missing and drops it from the list.
    execSql(s, "DELETE FROM AUFTRAEGE WHERE AUFTRAGKEY = 1");
    QTest::mouseClick(button(s.main.get(), "aktualisieren"), Qt::LeftButton);
    ASSERT_FALSE(s.site.dialogs().empty());
    EXPECT_TRUE(s.site.dialogs().back().text.startsWith(QString::fromUtf8("Auftrag M100 nicht gefunden")))
        << s.site.dialogs().back().text.toStdString();
    EXPECT_EQ(chooserItems(s), (QStringList{"", "M200"}));
}

TEST(Auswertung, ArchiveAfterRefreshInTheRawViewKeepsTheOrderSection) {
    UiSite s;
    // KOMMENTAR holds a CR LF line break.
    execSql(s, "UPDATE AUFTRAEGE SET KOMMENTAR = 'erste Zeile' || ASCII_CHAR(13) || ASCII_CHAR(10) || "
               "'zweite Zeile' WHERE AUFTRAGKEY = 1");
    s.main->chooseOrder("M100");
    QStringList lines;
    // Runs while the raw view, opened by the click below, is showing: it refreshes, archives,
    // reads the file, and then Escape closes the view.
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(button(&s.rohdaten, "aktualisieren"), Qt::LeftButton);
        QTest::mouseClick(button(&s.rohdaten, "Versuch archivieren"), Qt::LeftButton);
        QFile f(qz::JoinPath(qz::paths().Archivpath, "M100.dat"));
        if (f.open(QIODevice::ReadOnly)) lines = QString::fromLatin1(f.readAll()).split("\r\n");
        QTest::keyClick(&s.rohdaten, Qt::Key_Escape);
    });
    QTest::mouseClick(button(s.main.get(), "Rohdaten und Datenexport"), Qt::LeftButton);
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines[0], "[M100]");
    EXPECT_EQ(lines[1], "MESSNR=M100");
    EXPECT_TRUE(lines.contains("BAUNR=B-7"));
    // The two comment lines are each written quoted and joined by a comma under one key.
    EXPECT_TRUE(lines.contains("KOMMENTAR=\"erste Zeile\",\"zweite Zeile\""));
    EXPECT_TRUE(lines.contains("[M100.Messdaten]"));
}

TEST(Auswertung, KeyboardSearchLoadsAnOrderOnlyWhenTheChoiceSettles) {
    UiSite s;
    auto* box = s.main->findChild<QComboBox*>("LookupAuftrag");
    ASSERT_NE(box, nullptr);
    s.main->show();
    QApplication::setActiveWindow(s.main.get());
    box->setFocus();
    // Typing M and pressing Down move the choice without loading anything.
    QTest::keyClicks(box, "M");
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_TRUE(box->currentText().startsWith("M")) << box->currentText().toStdString();
    EXPECT_EQ(s.main->records(), nullptr) << "nothing is loaded while the choice moves";
    EXPECT_FALSE(s.main->buttonsEnabled());
    QTest::keyClick(box, Qt::Key_Return);
    // Return loads the choice at once.
    ASSERT_NE(s.main->records(), nullptr) << "Enter takes the choice at once";
    EXPECT_EQ(s.main->order().MESSNR, box->currentText());
}

// Order A chosen and at once order B: A's load stops, the window shows B with B's records only.
TEST(Auswertung, ChoosingAnotherOrderCancelsTheRunningLoad) {
    UiSite s;
    std::atomic<int> started{0};
    // The first load chooses B as the operator would while it runs, then is held before its read
    // until it is cancelled.
    s.main->recordLoads().beforeRead = [&started, &s](int, const std::atomic<bool>& cancelled) {
        if (started++ > 0) return;
        // Queued to the window, so chooseOrder("M200") runs on its event loop while this load is
        // still held.
        QMetaObject::invokeMethod(
            s.main.get(), [&s] { s.main->chooseOrder("M200"); }, Qt::QueuedConnection);
        // Held until cancelled, for two minutes at most, so a missing cancel fails the checks
        // instead of hanging.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!cancelled && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    s.main->chooseOrder("M100");
    // stopped() counts exactly one stopped load, the load of A.
    EXPECT_EQ(s.main->recordLoads().stopped(), 1) << "A's load stopped";
    EXPECT_EQ(s.main->order().MESSNR, "M200");
    ASSERT_NE(s.main->records(), nullptr);
    // B's load ran and found no records, since M200 has none.
    EXPECT_EQ(s.main->records()->rowCount(), 0) << "no record of A";
    EXPECT_EQ(s.main->recordCountText(), QString::fromUtf8("0 Sätze"));
    EXPECT_EQ(s.main->charts()->curve(CurveIndex("Tc3"))->pointCount(), 0);
    EXPECT_EQ(qz::GetVar("AktAuftrag").toString(), "M200");
}

// The window opens at a size that shows the header whole with its widest texts.
TEST(Auswertung, TheHeaderShowsItsWidestTextsWhole) {
    UiSite s;
    QApplication::processEvents();
    const auto labels = s.main->findChildren<QLabel*>();
    int values = 0;
    for (QLabel* l : labels) {
        // Only the header value labels, named Kopfwert, are measured.
        if (l->objectName() != "Kopfwert") continue;
        ++values;
        for (const char* text : {"1200,0 V / 1200,0 V", "Gehäuse-Temperatur", "Versuch beendet PC-User"})
            EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(QString::fromUtf8(text)))
                << text;
    }
    // At least 11 such labels must exist, so the loop cannot pass by finding none.
    EXPECT_GE(values, 11);
}
