/*
 * Builds a modal tree editor over a QCustomPlot. fill walks the plot's title element, its
 * background, the given axes and every plottable, and makes one tree item per part, tagged with a
 * Part value and a raw pointer to the object it edits. Edits go back by two paths: itemChanged
 * reaches partChanged for text and check-box changes, and the colour button runs changeColour for
 * the background and curves. Both paths share the filling_ flag so that tree updates made by the
 * code itself are not written back into the plot. plot_ is set only from fill until edit returns.
 */
#include "view/fochartedit.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace htrb::view {
namespace {

// Stored as an int under kPartRole so that partChanged and the colour code know which type the
// kObjectRole pointer has; group headers carry Part::Group and no pointer.
enum class Part { Group, Title, Background, Axis, Curve };
constexpr int kPartRole = Qt::UserRole;
constexpr int kObjectRole = Qt::UserRole + 1;

Part partOf(const QTreeWidgetItem* item) {
    return Part(item->data(0, kPartRole).toInt());
}
// Casts the stored void* back to T without any check, so callers pick T from partOf; for example,
// Part::Axis items hold a QCPAxis.
template <typename T> T* objectOf(const QTreeWidgetItem* item) {
    return static_cast<T*>(item->data(0, kObjectRole).value<void*>());
}

// Side label for an axis row; atBottom and any axis type not listed fall through to "Unten".
QString sideText(const QCPAxis* axis) {
    switch (axis->axisType()) {
    case QCPAxis::atLeft:
        return QStringLiteral("Links");
    case QCPAxis::atRight:
        return QStringLiteral("Rechts");
    case QCPAxis::atTop:
        return QStringLiteral("Oben");
    case QCPAxis::atBottom:
        break;
    }
    return QStringLiteral("Unten");
}

// Returns the first QCPTextElement among the top-level layout elements, or nullptr when there is
// none, in which case fill adds no title row.
QCPTextElement* titleOf(QCustomPlot* plot) {
    for (int i = 0; i < plot->plotLayout()->elementCount(); ++i)
        if (auto* t = qobject_cast<QCPTextElement*>(plot->plotLayout()->elementAt(i))) return t;
    return nullptr;
}

// The swatch stored in DecorationRole is also where changeColour reads the old colour from.
void showColour(QTreeWidgetItem* item, const QColor& c) {
    item->setText(1, c.name());
    item->setData(1, Qt::DecorationRole, c);
}

} // namespace

TFoChartEditor::TFoChartEditor(QWidget* parent) : QDialog(parent) {
    setModal(true);
    resize(420, 520);
    auto* layout = new QVBoxLayout(this);
    parts = new QTreeWidget(this);
    parts->setColumnCount(2);
    parts->setHeaderLabels({QStringLiteral("Teil"), QStringLiteral("Wert")});
    parts->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    parts->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    layout->addWidget(parts);
    auto* buttons = new QHBoxLayout;
    colourButton_ = new QPushButton(QStringLiteral("Farbe..."), this);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    buttons->addWidget(colourButton_);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Kept as a replaceable function so the colour can come from somewhere other than
    // QColorDialog; an invalid colour means the choice was cancelled.
    chooseColour = [this](const QColor& old) { return QColorDialog::getColor(old, this); };
    connect(colourButton_, &QPushButton::clicked, this, &TFoChartEditor::changeColour);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(parts, &QTreeWidget::itemChanged, this, &TFoChartEditor::partChanged);
    connect(parts, &QTreeWidget::currentItemChanged, this, &TFoChartEditor::currentChanged);
}

void TFoChartEditor::fill(QCustomPlot* plot, const QList<QCPAxis*>& axes, const QString& title) {
    // Every setText and setCheckState below emits itemChanged; filling_ makes partChanged ignore
    // these until the tree is complete.
    filling_ = true;
    plot_ = plot;
    setWindowTitle(QStringLiteral("Chart ") + title);
    parts->clear();
    auto group = [this](const QString& text) {
        auto* g = new QTreeWidgetItem(parts, {text});
        g->setData(0, kPartRole, int(Part::Group));
        g->setExpanded(true);
        return g;
    };
    auto add = [](QTreeWidgetItem* parent, const QString& text, Part part, void* object) {
        auto* item = new QTreeWidgetItem(parent, {text});
        item->setData(0, kPartRole, int(part));
        item->setData(0, kObjectRole, QVariant::fromValue(object));
        return item;
    };
    QTreeWidgetItem* chart = group(QStringLiteral("Chart"));
    if (QCPTextElement* t = titleOf(plot)) {
        QTreeWidgetItem* item = add(chart, QStringLiteral("Titel"), Part::Title, t);
        item->setText(1, t->text());
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // The background colour is read from a dynamic property on the plot, so changeColour writes
    // that property as well to keep the next fill in step.
    showColour(add(chart, QStringLiteral("Hintergrund"), Part::Background, plot),
               plot->property(kBackgroundProperty).value<QColor>());
    QTreeWidgetItem* axisGroup = group(QStringLiteral("Achsen"));
    for (QCPAxis* axis : axes) {
        QTreeWidgetItem* item = add(axisGroup, sideText(axis), Part::Axis, axis);
        item->setText(1, axis->label());
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, axis->visible() ? Qt::Checked : Qt::Unchecked);
    }
    QTreeWidgetItem* curves = group(QStringLiteral("Kurven"));
    for (int i = 0; i < plot->plottableCount(); ++i) {
        QCPAbstractPlottable* c = plot->plottable(i);
        QTreeWidgetItem* item = add(curves, c->name(), Part::Curve, c);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, c->visible() ? Qt::Checked : Qt::Unchecked);
        showColour(item, c->pen().color());
    }
    parts->expandAll();
    parts->setCurrentItem(chart);
    filling_ = false;
    // Called directly so the colour button state matches the selected chart group whether or not
    // setCurrentItem emitted a change.
    currentChanged();
}

void TFoChartEditor::edit(QCustomPlot* plot, const QList<QCPAxis*>& axes, const QString& title) {
    fill(plot, axes, title);
    exec();
    // Once plot_ is null, partChanged and changeColour do nothing, and clearing the items drops
    // their pointers into the plot.
    plot_ = nullptr;
    parts->clear();
}

// Matches the group header text and then the column-0 text, and returns the first hit or nullptr;
// with two curves of the same name, only the first can be reached.
QTreeWidgetItem* TFoChartEditor::part(const QString& group, const QString& text) const {
    for (int g = 0; g < parts->topLevelItemCount(); ++g) {
        QTreeWidgetItem* top = parts->topLevelItem(g);
        if (top->text(0) != group) continue;
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == text) return top->child(i);
    }
    return nullptr;
}

void TFoChartEditor::partChanged(QTreeWidgetItem* item, int) {
    if (filling_ || !plot_) return;
    const bool checked = item->checkState(0) == Qt::Checked;
    switch (partOf(item)) {
    case Part::Title:
        objectOf<QCPTextElement>(item)->setText(item->text(1));
        break;
    // Any change on an axis row, whether to the check box or to the label, applies both the
    // visibility and the label again from the item.
    case Part::Axis: {
        auto* axis = objectOf<QCPAxis>(item);
        axis->setVisible(checked);
        axis->setLabel(item->text(1));
        break;
    }
    case Part::Curve:
        objectOf<QCPAbstractPlottable>(item)->setVisible(checked);
        break;
    // Group and background rows change only through changeColour, so they cause no replot here.
    default:
        return;
    }
    plot_->replot();
}

void TFoChartEditor::currentChanged() {
    const QTreeWidgetItem* item = parts->currentItem();
    // Only background and curve rows have a colour to edit; with no current item the button is
    // disabled.
    colourButton_->setEnabled(item && (partOf(item) == Part::Background || partOf(item) == Part::Curve));
}

void TFoChartEditor::changeColour() {
    QTreeWidgetItem* item = parts->currentItem();
    if (!plot_ || !item || !chooseColour) return;
    const Part p = partOf(item);
    if (p != Part::Background && p != Part::Curve) return;
    const QColor old = item->data(1, Qt::DecorationRole).value<QColor>();
    const QColor c = chooseColour(old);
    if (!c.isValid()) return;
    if (p == Part::Background) {
        plot_->setBackground(QBrush(c));
        plot_->setProperty(kBackgroundProperty, c);
    } else {
        auto* curve = objectOf<QCPAbstractPlottable>(item);
        QPen pen = curve->pen();
        pen.setColor(c);
        curve->setPen(pen);
    }
    // Changing the item's text and swatch emits itemChanged; without the flag, partChanged would
    // also run for a curve and replot a second time.
    filling_ = true;
    showColour(item, c);
    filling_ = false;
    plot_->replot();
}

} // namespace htrb::view
