#pragma once
// The chart's own editor, opened by a double click on a chart: a tree of the chart's parts (title,
// background, axes, curves) whose texts, visibility and colours change the chart at once. What it
// changes is not stored; the next visibility rule or settings change puts the curves back.
#include <QDialog>
#include <functional>

class QCustomPlot;
class QCPAxis;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace htrb::view {

// The chart's background colour, which the chart itself does not tell.
inline constexpr char kBackgroundProperty[] = "backgroundColour";

class TFoChartEditor : public QDialog {
    Q_OBJECT
public:
    explicit TFoChartEditor(QWidget* parent = nullptr);

    // Fills the tree from the chart and its axes, then runs modally.
    void edit(QCustomPlot* plot, const QList<QCPAxis*>& axes, const QString& title);
    // Without running (tests drive the tree).
    void fill(QCustomPlot* plot, const QList<QCPAxis*>& axes, const QString& title);
    // "Farbe..." on the current part (background or curve).
    void changeColour();

    // The colour choice of "Farbe..." (tests replace it); an invalid colour changes nothing.
    std::function<QColor(const QColor&)> chooseColour;
    QTreeWidget* parts;
    // The part with this text under the top-level part `group` ("Chart", "Achsen", "Kurven").
    QTreeWidgetItem* part(const QString& group, const QString& text) const;

private:
    void partChanged(QTreeWidgetItem* item, int column);
    void currentChanged();
    QCustomPlot* plot_ = nullptr;
    QPushButton* colourButton_;
    bool filling_ = false;
};

} // namespace htrb::view
