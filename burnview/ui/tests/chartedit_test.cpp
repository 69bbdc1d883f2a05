/*
 * Double-clicks the temperature chart (chart 1) and, from a zero-delay timer that runs while the
 * chart editor is open, reads the editor's part tree, hides curve Tc3, retitles the chart,
 * recolours TSoll1 and the background, then accepts. The checks show the changes on chart 1 only,
 * while chart 0 keeps the settings' colour and Tc4 stays visible.
 */
#include "uisite.h"

#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace viewtest;

TEST(ChartEditor, DoubleClickOpensTheChartsPartsAndChangesThemAtOnce) {
    UiSite s;
    s.main->chooseOrder("M100");
    QApplication::processEvents();
    QCustomPlot* temp = s.main->charts()->chart(1);
    // Replotted so the axis rect has its geometry before the double-click aims at its centre.
    temp->replot();
    TFoChartEditor* editor = s.main->chartEditor();
    // Every changeColour call gets 10, 20, 30 from this function instead of asking the operator.
    editor->chooseColour = [](const QColor&) { return QColor(10, 20, 30); };
    TArrayCurve* tc3 = s.main->charts()->curve(CurveIndex("Tc3"));
    TArrayCurve* tsoll1 = s.main->charts()->curve(CurveIndex("TSoll1"));
    ASSERT_TRUE(tc3->visible());

    int curveParts = -1;
    QStringList axisParts;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        opened = editor->isVisible();
        QTreeWidgetItem* curves = editor->parts->findItems("Kurven", Qt::MatchExactly).value(0);
        // -1 marks a missing Kurven node, so the count check below fails in that case.
        curveParts = curves ? curves->childCount() : -1;
        QTreeWidgetItem* axes = editor->parts->findItems("Achsen", Qt::MatchExactly).value(0);
        for (int i = 0; axes && i < axes->childCount(); ++i)
            axisParts << axes->child(i)->text(0) + "=" + axes->child(i)->text(1);
        editor->part("Kurven", "Tc3")->setCheckState(0, Qt::Unchecked);
        editor->part("Chart", "Titel")->setText(1, "Temperaturen");
        editor->parts->setCurrentItem(editor->part("Kurven", "TSoll1"));
        editor->changeColour();
        editor->parts->setCurrentItem(editor->part("Chart", "Hintergrund"));
        editor->changeColour();
        editor->accept();
    });
    // The editor opens from this double-click, and the timer's lambda runs while it is open.
    QTest::mouseDClick(temp, Qt::LeftButton, {}, temp->axisRect()->center());
    ASSERT_TRUE(opened);
    int tempCurves = 0;
    // Counts the curve definitions that belong to chart 1, because the Kurven node has one child
    // per curve of the chart.
    for (const CurveDef& d : Curves())
        tempCurves += d.chart == 1;
    EXPECT_EQ(curveParts, tempCurves);
    EXPECT_EQ(axisParts, QStringList({"Unten=", QString::fromUtf8("Links=[°C]"), "Rechts="}));
    EXPECT_FALSE(tc3->visible());
    EXPECT_EQ(tsoll1->pen().color(), QColor(10, 20, 30));
    // The top left corner shows the background.
    EXPECT_EQ(temp->toPixmap().toImage().pixelColor(1, 1), QColor(10, 20, 30));
    auto* title = qobject_cast<QCPTextElement*>(temp->plotLayout()->element(0, 0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Temperaturen");
    // The other charts are not touched, and the settings keep their colours.
    QCustomPlot* hv = s.main->charts()->chart(0);
    EXPECT_EQ(hv->toPixmap().toImage().pixelColor(1, 1), s.main->settings().chart);
    EXPECT_TRUE(s.main->charts()->curve(CurveIndex("Tc4"))->visible());
}
