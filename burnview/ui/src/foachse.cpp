#include "view/foachse.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace htrb::view {
namespace {

struct NamedColour {
    const char* name;
    QColor colour;
};
const NamedColour kColours[] = {
    {"Schwarz", Qt::black},
    {"Rot", QColor(255, 0, 0)},
    {"Grün", QColor(0, 128, 0)},
    {"Blau", QColor(0, 0, 255)},
    {"Gelb", Qt::yellow},
    {"Weiß", Qt::white},
    {"Grau", Qt::gray},
    {"Marine", QColor(0, 0, 128)},
    {"Oliv", QColor(128, 128, 0)},
    {"Violett", QColor(128, 0, 128)},
    {"Türkis", QColor(0, 128, 128)},
};
const QString kOther = QStringLiteral("Andere...");

} // namespace

TFoAchse::TFoAchse(QWidget* parent) : QDialog(parent) {
    setModal(true);
    auto* form = new QFormLayout(this);
    title = new QLineEdit(this);
    format = new QLineEdit(this);
    high = new QDoubleSpinBox(this);
    low = new QDoubleSpinBox(this);
    ticks = new QDoubleSpinBox(this);
    automatic = new QCheckBox(QStringLiteral("automatisch"), this);
    start = new QSpinBox(this);
    end = new QSpinBox(this);
    colour = new QComboBox(this);
    high->setRange(-1e9, 1e9);
    low->setRange(-10000, 50000);
    for (QDoubleSpinBox* s : {high, low, ticks})
        s->setDecimals(2);
    ticks->setRange(0, 1e9);
    start->setRange(0, 10);
    end->setRange(90, 100);
    for (const NamedColour& c : kColours)
        colour->addItem(QString::fromUtf8(c.name), c.colour);
    colour->addItem(kOther);
    form->addRow(QStringLiteral("Titel"), title);
    form->addRow(QStringLiteral("Format"), format);
    form->addRow(QStringLiteral("Oben"), high);
    form->addRow(QStringLiteral("Unten"), low);
    form->addRow(QStringLiteral("Ticks"), ticks);
    form->addRow(QString(), automatic);
    form->addRow(QStringLiteral("Skalenposition Start"), start);
    form->addRow(QStringLiteral("Skalenposition Ende"), end);
    form->addRow(QStringLiteral("Farbe"), colour);
    auto* back = new QPushButton(QStringLiteral("   zurück"), this);
    form->addRow(back);
    connect(back, &QPushButton::clicked, this, &QDialog::accept);

    timer_.setSingleShot(true);
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (isVisible() && !filling_) applyNow();
    });
    connect(title, &QLineEdit::textEdited, this, &TFoAchse::changed);
    connect(format, &QLineEdit::textEdited, this, &TFoAchse::changed);
    connect(high, &QDoubleSpinBox::valueChanged, this, &TFoAchse::rangeEdited);
    connect(low, &QDoubleSpinBox::valueChanged, this, &TFoAchse::rangeEdited);
    connect(ticks, &QDoubleSpinBox::valueChanged, this, &TFoAchse::changed);
    connect(automatic, &QCheckBox::toggled, this, &TFoAchse::changed);
    connect(start, &QSpinBox::valueChanged, this, &TFoAchse::changed);
    connect(end, &QSpinBox::valueChanged, this, &TFoAchse::changed);
    connect(colour, &QComboBox::activated, this, [this](int index) {
        if (colour->itemText(index) == kOther) {
            const QColor c = QColorDialog::getColor(custom_, this);
            if (c.isValid()) setColourField(c);
        }
        changed();
    });
}

void TFoAchse::setColourField(const QColor& c) {
    const int known = colour->findData(c);
    if (known >= 0) {
        colour->setCurrentIndex(known);
        return;
    }
    custom_ = c;
    const int other = colour->findText(kOther);
    colour->setItemData(other, c);
    colour->setCurrentIndex(other);
}

void TFoAchse::changed() {
    if (!filling_) timer_.start();
}

// Editing the range switches the automatic range off.
void TFoAchse::rangeEdited() {
    if (filling_) return;
    automatic->setChecked(false);
    changed();
}

void TFoAchse::fill(const AxisSettings& a, double shownTicks, ApplyFn apply) {
    filling_ = true;
    apply_ = std::move(apply);
    title->setText(a.title);
    format->setText(a.format);
    high->setValue(a.high);
    low->setValue(a.low);
    ticks->setValue(a.ticks == 0 ? shownTicks : a.ticks);
    automatic->setChecked(a.automatic);
    start->setValue(int(a.start));
    end->setValue(int(a.end));
    setColourField(a.titleColor);
    filling_ = false;
}

void TFoAchse::openFor(const QString& caption, const AxisSettings& axis, double shownTicks, ApplyFn apply) {
    setWindowTitle(caption);
    fill(axis, shownTicks, std::move(apply));
    exec();
    timer_.stop();
}

AxisSettings TFoAchse::fields() const {
    AxisSettings a;
    a.title = title->text();
    a.format = format->text();
    a.high = high->value();
    a.low = low->value();
    a.ticks = ticks->value();
    a.automatic = automatic->isChecked();
    a.start = start->value();
    a.end = end->value();
    a.titleColor = colour->currentData().value<QColor>();
    return a;
}

void TFoAchse::applyNow() {
    timer_.stop();
    if (!apply_) return;
    const AxisSettings shown = apply_(fields());
    if (shown.automatic) {
        filling_ = true;
        high->setValue(shown.high);
        low->setValue(shown.low);
        filling_ = false;
    }
}

} // namespace htrb::view
