/*
 * Tests the axis dialog TFoAchse on its own and through the main window of a UiSite. It covers how
 * sliders and fields follow each other, the delayed apply, the axis band that start and end cut
 * out of a chart, time-axis edits shared by all four charts, and opening the dialog by mouse.
 * Where the dialog is opened through the main window, the call that opens it blocks, and a lambda
 * queued with singleShot(0) runs inside that loop to set the fields and accept.
 */
#include "uisite.h"

#include <QSlider>
#include <QTest>
#include <QTimer>
#include <qzlib/ini.h>

using namespace viewtest;

namespace {

AxisSettings axis(double low, double high, int start, int end) {
    AxisSettings a;
    a.low = low;
    a.high = high;
    a.start = start;
    a.end = end;
    a.title = "V";
    return a;
}

} // namespace

TEST(AxisDialog, SlidersAndFieldsFollowEachOther) {
    TFoAchse d;
    // The value slider works in hundredths: 20 becomes 2000, 180 becomes 18000, and the maximum is
    // 36000. The position slider is inverted, so end 95 gives lower 5 and start 5 gives upper 95.
    d.fill(axis(20, 180, 5, 95), 10, {});
    EXPECT_EQ(d.valueSlider->minimum(), 0);
    EXPECT_EQ(d.valueSlider->maximum(), 36000); // twice the maximum, in hundredths
    EXPECT_EQ(d.valueSlider->lower(), 2000);
    EXPECT_EQ(d.valueSlider->upper(), 18000);
    EXPECT_EQ(d.positionSlider->lower(), 5);  // 100 − end
    EXPECT_EQ(d.positionSlider->upper(), 95); // 100 − start
    EXPECT_TRUE(d.automatic->isChecked());

    // The value slider moves the range and switches the automatic range off.
    d.valueSlider->upperKnob->setValue(25000);
    EXPECT_DOUBLE_EQ(d.high->value(), 250);
    EXPECT_FALSE(d.automatic->isChecked());
    // A typed value beyond the slider widens it.
    d.low->setValue(-50);
    EXPECT_EQ(d.valueSlider->minimum(), -5000);
    EXPECT_EQ(d.valueSlider->lower(), -5000);
    // The lower knob cannot pass the upper one.
    d.valueSlider->lowerKnob->setValue(30000);
    EXPECT_EQ(d.valueSlider->lower(), 25000);
    EXPECT_DOUBLE_EQ(d.low->value(), 250);

    // Position: end = 100 − lower knob, start = 100 − upper knob, within the fields' limits.
    d.positionSlider->lowerKnob->setValue(2);
    EXPECT_EQ(d.end->value(), 98);
    d.positionSlider->upperKnob->setValue(97);
    EXPECT_EQ(d.start->value(), 3);
    // Upper 50 would mean start 50, but the start field holds at 10, so the knob snaps back to 100
    // - 10 = 90. Start 7 and end 91 then give upper 93 and lower 9.
    d.positionSlider->upperKnob->setValue(50);
    EXPECT_EQ(d.start->value(), 10);
    EXPECT_EQ(d.positionSlider->upper(), 90);
    d.start->setValue(7);
    d.end->setValue(91);
    EXPECT_EQ(d.positionSlider->upper(), 93);
    EXPECT_EQ(d.positionSlider->lower(), 9);
    const AxisSettings f = d.fields();
    EXPECT_EQ(f.start, 7);
    EXPECT_EQ(f.end, 91);
}

TEST(AxisDialog, AChangeIsAppliedAfterThePauseAndAnAutomaticRangeComesBack) {
    TFoAchse d;
    std::vector<AxisSettings> applied;
    // The callback records each apply and returns an automatic range of -1 to 99 as the settings
    // to show.
    d.fill(axis(20, 180, 0, 100), 10, [&](const AxisSettings& a) {
        applied.push_back(a);
        AxisSettings shown = a;
        shown.low = -1;
        shown.high = 99;
        return shown;
    });
    d.show();
    d.title->setText("kV");
    // setText does not emit textEdited, so the test emits it to stand for typing.
    emit d.title->textEdited("kV");
    d.ticks->setValue(5);
    EXPECT_TRUE(applied.empty()); // not before the pause has passed
    ASSERT_TRUE(QTest::qWaitFor([&] { return !applied.empty(); }, 5000));
    ASSERT_EQ(applied.size(), 1u); // one apply for the two changes
    EXPECT_EQ(applied[0].title, "kV");
    EXPECT_EQ(applied[0].ticks, 5);
    // The automatic range is written back into the fields without switching it off.
    EXPECT_DOUBLE_EQ(d.high->value(), 99);
    EXPECT_DOUBLE_EQ(d.low->value(), -1);
    EXPECT_TRUE(d.automatic->isChecked());
    // 99 in hundredths.
    EXPECT_EQ(d.valueSlider->upper(), 9900);
    d.hide();
}

TEST(AxisDialog, VerticalPositionPlacesTheAxisInItsShareOfTheChart) {
    UiSite s;
    s.main->chooseOrder("M100");
    QCPAxis* axis03 = s.main->charts()->valueAxis(3);
    QTimer::singleShot(0, [&] {
        s.axis.automatic->setChecked(false);
        s.axis.low->setValue(20);
        s.axis.high->setValue(180);
        // Upper knob 80 means start 20; end 90 then leaves a band from 10% to 90% of the chart
        // height.
        s.axis.positionSlider->upperKnob->setValue(80); // start 20 → held at 10
        s.axis.end->setValue(90);
        s.axis.colour->setCurrentIndex(s.axis.colour->findText(QString::fromUtf8("Grün")));
        s.axis.applyNow();
        s.axis.accept();
    });
    s.main->editAxis(1, axis03, QPoint(100, 100));
    QCustomPlot* temp = s.main->charts()->chart(1);
    temp->replot();
    const QRect area = temp->axisRect()->rect(), band = axis03->axisRect()->rect();
    EXPECT_NEAR(band.top(), area.top() + 0.10 * area.height(), 1.5);
    EXPECT_NEAR(band.top() + band.height(), area.top() + 0.90 * area.height(), 1.5);
    EXPECT_EQ(band.left(), area.left());
    EXPECT_EQ(band.width(), area.width());
    EXPECT_EQ(axis03->basePen().color(), QColor(0, 128, 0));
    EXPECT_EQ(axis03->grid()->pen().color(), QColor(0, 128, 0));
    // The settings file stores start and end with a decimal comma.
    EXPECT_EQ(qz::IniReadString("Chartsettings", "Axis_03IStart", "?"), "10,00");
    EXPECT_EQ(qz::IniReadString("Chartsettings", "Axis_03IEnde", "?"), "90,00");
    // The other axis of the chart keeps the full height.
    EXPECT_EQ(s.main->charts()->valueAxis(4)->axisRect()->rect(), area);
}

// Edits the time axis of chart 3 and expects range, label and horizontal band on all four charts.
// A second dialog opened from chart 0 then starts with the automatic range off, and switching it
// on restores the full range everywhere.
TEST(AxisDialog, TimeAxisEditFollowsOnAllFourCharts) {
    UiSite s;
    s.main->chooseOrder("M100");
    TChartPanel* charts = s.main->charts();
    const QCPRange full = charts->timeRange(0);
    QCPAxis* gateTime = charts->chart(3)->xAxis;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(s.axis.title->text(), "h");
        s.axis.automatic->setChecked(false);
        s.axis.low->setValue(5);
        s.axis.high->setValue(15);
        s.axis.start->setValue(10);
        s.axis.end->setValue(90);
        s.axis.title->setText("Stunden");
        s.axis.applyNow();
        s.axis.accept();
    });
    s.main->editAxis(3, gateTime, QPoint(100, 100));
    for (int c = 0; c < kCharts; ++c) {
        EXPECT_EQ(charts->timeRange(c), QCPRange(5, 15)) << c;
        charts->chart(c)->replot();
    }
    EXPECT_EQ(gateTime->label(), "Stunden");
    const QRect top = charts->chart(0)->axisRect()->rect(), gate = charts->chart(3)->axisRect()->rect();
    EXPECT_EQ(top.left(), gate.left());
    EXPECT_EQ(top.right(), gate.right());
    const auto [left, right] = charts->sideMargins();
    EXPECT_GE(left, 60);
    EXPECT_GE(right, 60);
    const int inner = charts->width() - left - right;
    // Start 10 and end 90 place the band at 10% inside the room left between the side margins, on
    // each side.
    EXPECT_NEAR(gate.left(), left + 0.10 * inner, 1.5);
    EXPECT_NEAR(charts->width() - 1 - gate.right(), right + 0.10 * inner, 1.5);

    // Back to the automatic range on another chart: all four show everything again.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(s.axis.automatic->isChecked());
        s.axis.automatic->setChecked(true);
        s.axis.applyNow();
        s.axis.accept();
    });
    s.main->editAxis(0, charts->chart(0)->xAxis, QPoint(100, 100));
    for (int c = 0; c < kCharts; ++c)
        EXPECT_EQ(charts->timeRange(c), full) << c;
}

TEST(AxisDialog, ALeftClickOnAnAxisOpensItsDialogAndOtherButtonsDoNot) {
    UiSite s;
    s.main->chooseOrder("M100");
    QApplication::processEvents();
    QCustomPlot* temp = s.main->charts()->chart(1);
    temp->replot();
    const QRect band = s.main->charts()->valueAxis(3)->axisRect()->rect();
    // 15 pixels left of the band of axis 3, at its vertical centre, where that axis's tick labels
    // stand.
    const QPoint onLabels(band.left() - 15, band.center().y());
    QString caption;
    double shownHigh = 0;
    int opened = 0;
    QTimer::singleShot(0, [&] {
        ++opened;
        caption = s.axis.windowTitle();
        shownHigh = s.axis.high->value();
        s.axis.accept();
    });
    QTest::mouseClick(temp, Qt::LeftButton, {}, onLabels);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(caption, QString::fromUtf8("[°C]"));
    // An automatic axis shows the range it computed.
    EXPECT_NEAR(shownHigh, s.main->charts()->valueAxis(3)->range().upper, 0.005);
    EXPECT_GT(shownHigh, 100);
    // Should a dialog open after all, this closes it and counts it.
    QTimer::singleShot(0, [&] {
        if (!s.axis.isVisible()) return;
        ++opened;
        s.axis.accept();
    });
    QTest::mouseClick(temp, Qt::MiddleButton, {}, onLabels);
    QApplication::processEvents();
    EXPECT_EQ(opened, 1);
}
