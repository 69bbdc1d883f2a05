/*
 * Provides an axis settings dialog and a two-knob slider it uses twice: once for the scale values
 * and once for the scale positions. TRangeSlider pairs two vertical sliders and keeps the lower
 * knob at or below the upper one, reporting both knobs through moved(). TFoAchse is filled by
 * fill(), shown modally by openFor(), and gives its edits back through the apply callback. Edits
 * are debounced by a 500 ms single-shot timer, so a callback call comes only after the fields have
 * rested; the callback's answer can write a computed range back into the fields. The flag filling_
 * silences every handler while the code itself writes the fields. The flag syncing_ stops a slider
 * and its fields from echoing each other's changes back and forth.
 */
#include "view/foachse.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>

namespace htrb::view {
namespace {

// One entry of the colour list: the text shown in the combo box and the colour stored as that
// item's data.
struct NamedColour {
    const char* name;
    QColor colour;
};
// The sixteen standard colours.
const NamedColour kColours[] = {
    {"Schwarz", QColor(0, 0, 0)},    {"Kastanienbraun", QColor(128, 0, 0)}, {"Grün", QColor(0, 128, 0)},
    {"Oliv", QColor(128, 128, 0)},   {"Marine", QColor(0, 0, 128)},         {"Violett", QColor(128, 0, 128)},
    {"Türkis", QColor(0, 128, 128)}, {"Grau", QColor(128, 128, 128)},       {"Silber", QColor(192, 192, 192)},
    {"Rot", QColor(255, 0, 0)},      {"Hellgrün", QColor(0, 255, 0)},       {"Gelb", QColor(255, 255, 0)},
    {"Blau", QColor(0, 0, 255)},     {"Fuchsia", QColor(255, 0, 255)},      {"Aqua", QColor(0, 255, 255)},
    {"Weiß", QColor(255, 255, 255)},
};

// System colours: the roles of the desktop's palette.
struct SystemColour {
    // Text shown in the combo box for this palette role.
    const char* name;
    // The desktop palette role whose colour is read when the dialog is built.
    QPalette::ColorRole role;
};
// These follow the sixteen fixed colours in the combo box. Their colours are taken once, from the
// dialog's palette at construction.
const SystemColour kSystemColours[] = {
    {"Fensterhintergrund", QPalette::Window}, {"Fenstertext", QPalette::WindowText},
    {"Schaltfläche", QPalette::Button},       {"Schaltflächentext", QPalette::ButtonText},
    {"Markierung", QPalette::Highlight},      {"Markierter Text", QPalette::HighlightedText},
    {"Eingabefeld", QPalette::Base},          {"Eingabetext", QPalette::Text},
};
// The last combo entry. Choosing it opens a colour picker, and setColourField stores a colour that
// matches no other entry as this item's data.
const QString kOther = QStringLiteral("Andere...");

// The value slider counts hundredths, within what an int holds with room to widen.
int hundredths(double v) {
    // 1e9 hundredths fits an int, and so does twice it. For example, hundredths(12.345) gives
    // 1235, and hundredths(2e8) is clamped to 1e9.
    constexpr double limit = 1e9;
    return int(std::llround(std::clamp(v * 100, -limit, limit)));
}

} // namespace

// Both knobs share one range, and setRange() sets it on both.
TRangeSlider::TRangeSlider(QWidget* parent) : QWidget(parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    lowerKnob = new QSlider(Qt::Vertical, this);
    upperKnob = new QSlider(Qt::Vertical, this);
    l->addWidget(lowerKnob);
    l->addWidget(upperKnob);
    connect(lowerKnob, &QSlider::valueChanged, this, [this](int v) {
        // Skips the signal that the correcting setValue below raises, as well as any signal raised
        // by setRange or setKnobs.
        if (setting_) return;
        // A lower knob dragged past the upper one is held at the upper one's value. For example,
        // with the upper knob at 40, dragging the lower knob to 55 leaves it at 40, and moved(40,
        // 40) is sent.
        if (v > upperKnob->value()) {
            setting_ = true;
            lowerKnob->setValue(upperKnob->value());
            setting_ = false;
        }
        emit moved(lower(), upper());
    });
    connect(upperKnob, &QSlider::valueChanged, this, [this](int v) {
        // Mirror of the lower knob's rule: the upper knob cannot go below the lower one.
        if (setting_) return;
        if (v < lowerKnob->value()) {
            setting_ = true;
            upperKnob->setValue(lowerKnob->value());
            setting_ = false;
        }
        emit moved(lower(), upper());
    });
}

// Sliders clamp their values to a new range. Under setting_ that clamping emits no moved() and
// corrects no knob.
void TRangeSlider::setRange(int minimum, int maximum) {
    setting_ = true;
    lowerKnob->setRange(minimum, maximum);
    upperKnob->setRange(minimum, maximum);
    setting_ = false;
}

// Places both knobs without emitting moved(). The upper knob is never placed below the lower one:
// setKnobs(30, 10) puts both at 30.
void TRangeSlider::setKnobs(int lower, int upper) {
    setting_ = true;
    lowerKnob->setValue(lower);
    upperKnob->setValue(std::max(lower, upper));
    setting_ = false;
}

int TRangeSlider::lower() const {
    return lowerKnob->value();
}
int TRangeSlider::upper() const {
    return upperKnob->value();
}
int TRangeSlider::minimum() const {
    return lowerKnob->minimum();
}
int TRangeSlider::maximum() const {
    // Both knobs share one range, so the lower knob's maximum stands for the slider's.
    return lowerKnob->maximum();
}

// Modal: openFor() blocks in exec() until "zurück" accepts the dialog.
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
    for (const SystemColour& c : kSystemColours)
        colour->addItem(QString::fromUtf8(c.name), palette().color(c.role));
    // Must stay the last entry. setColourField finds it by text.
    colour->addItem(kOther);
    form->addRow(QStringLiteral("Titel"), title);
    form->addRow(QStringLiteral("Format"), format);
    valueSlider = new TRangeSlider(this);
    positionSlider = new TRangeSlider(this);
    // Positions run 0 to 100. The value slider's range is set later, from the fields, by
    // valueSliderFromEdits.
    positionSlider->setRange(0, 100);
    // A group of two labelled fields with the range slider beside them.
    auto group = [this](const QString& caption, const QString& upperText, QWidget* upperField,
                        const QString& lowerText, QWidget* lowerField, TRangeSlider* slider) {
        auto* box = new QGroupBox(caption, this);
        auto* grid = new QGridLayout(box);
        grid->addWidget(new QLabel(upperText, box), 0, 0);
        grid->addWidget(upperField, 0, 1);
        grid->addWidget(new QLabel(lowerText, box), 1, 0);
        grid->addWidget(lowerField, 1, 1);
        grid->addWidget(slider, 0, 2, 2, 1);
        // Gives the two vertical knobs room to be dragged.
        slider->setMinimumHeight(90);
        return box;
    };
    form->addRow(group(QStringLiteral("Skalenwert"), QStringLiteral("Oben"), high, QStringLiteral("Unten"),
                       low, valueSlider));
    form->addRow(QStringLiteral("Ticks"), ticks);
    form->addRow(QString(), automatic);
    form->addRow(group(QStringLiteral("Skalenposition"), QStringLiteral("Start"), start,
                       QStringLiteral("Ende"), end, positionSlider));
    form->addRow(QStringLiteral("Farbe"), colour);
    auto* back = new QPushButton(QStringLiteral("   zurück"), this);
    form->addRow(back);
    connect(back, &QPushButton::clicked, this, &QDialog::accept);

    timer_.setSingleShot(true);
    timer_.setInterval(500);
    // Applies pending edits only while the dialog is shown and is not being filled.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (isVisible() && !filling_) applyNow();
    });
    connect(title, &QLineEdit::textEdited, this, &TFoAchse::changed);
    connect(format, &QLineEdit::textEdited, this, &TFoAchse::changed);
    // Range edits go through rangeEdited rather than changed(), so that the value slider follows
    // them and the automatic range is switched off.
    connect(high, &QDoubleSpinBox::valueChanged, this, &TFoAchse::rangeEdited);
    connect(low, &QDoubleSpinBox::valueChanged, this, &TFoAchse::rangeEdited);
    connect(ticks, &QDoubleSpinBox::valueChanged, this, &TFoAchse::changed);
    connect(automatic, &QCheckBox::toggled, this, &TFoAchse::changed);
    connect(start, &QSpinBox::valueChanged, this, &TFoAchse::positionEdited);
    connect(end, &QSpinBox::valueChanged, this, &TFoAchse::positionEdited);
    connect(valueSlider, &TRangeSlider::moved, this, &TFoAchse::valueSliderMoved);
    connect(positionSlider, &TRangeSlider::moved, this, &TFoAchse::positionSliderMoved);
    // activated comes only from the user, so filling the dialog does not open the colour picker.
    connect(colour, &QComboBox::activated, this, [this](int index) {
        if (colour->itemText(index) == kOther) {
            // The picker starts at the last custom colour. When it is cancelled, the "Andere..."
            // item keeps the colour it held before.
            const QColor c = QColorDialog::getColor(custom_, this);
            if (c.isValid()) setColourField(c);
        }
        // Reached for every pick, including a fixed colour, so the colour change is applied after
        // the timer runs out.
        changed();
    });
}

// A colour equal to an entry's data selects that entry, for example QColor(255, 0, 0) selects
// "Rot". Any other colour is remembered in custom_ and placed on the "Andere..." item, whose data
// fields() then reads.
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

// Each edit restarts the 500 ms timer, so a run of keystrokes leads to a single apply.
void TFoAchse::changed() {
    if (!filling_) timer_.start();
}

// Editing the range switches the automatic range off; the slider follows the edits.
void TFoAchse::rangeEdited() {
    if (filling_) return;
    // When the field changed because the slider moved, the slider already shows the value and is
    // not set again.
    if (!syncing_) valueSliderFromEdits(true);
    // Unchecking emits toggled, which restarts the timer through changed().
    automatic->setChecked(false);
    changed();
}

// Knobs at "Unten" and "Oben"; the slider spans 0 … twice the maximum, or (widenOnly) keeps its
// span and only grows to take a typed value beyond it.
void TFoAchse::valueSliderFromEdits(bool widenOnly) {
    // Example with widenOnly false, Unten 10 and Oben 50: lo = 1000 and up = 5000, so the range is
    // 0 to hundredths(100) = 10000. A negative Unten of -5 lowers the minimum to -500.
    const int lo = hundredths(low->value()), up = hundredths(high->value());
    // With widenOnly, the current span is kept. With the range at 0 to 10000, typing Oben 80
    // leaves it as it is, while typing Oben 120 widens the maximum to 12000.
    int minimum = widenOnly ? valueSlider->minimum() : 0;
    int maximum = widenOnly ? valueSlider->maximum() : hundredths(2 * high->value());
    minimum = std::min({minimum, lo, up});
    maximum = std::max({maximum, lo, up});
    // setRange and setKnobs emit nothing, but syncing_ also covers any slider signal that arrives
    // during the update.
    syncing_ = true;
    valueSlider->setRange(minimum, maximum);
    valueSlider->setKnobs(lo, up);
    syncing_ = false;
}

void TFoAchse::valueSliderMoved(int lower, int upper) {
    if (filling_ || syncing_) return;
    syncing_ = true;
    // Slider hundredths go back to the fields: 1234 becomes 12.34. The fields' valueChanged then
    // reaches rangeEdited with syncing_ set, so the slider is not set a second time.
    low->setValue(lower / 100.0);
    high->setValue(upper / 100.0);
    syncing_ = false;
    automatic->setChecked(false);
    changed();
}

// The slider counts from the bottom, the positions from the top of the chart.
void TFoAchse::positionSliderMoved(int lower, int upper) {
    if (filling_ || syncing_) return;
    syncing_ = true;
    // Example: knobs at 5 (lower) and 98 (upper) give Ende 95 and Start 2.
    end->setValue(100 - lower);
    start->setValue(100 - upper);
    // The fields' limits hold the knobs.
    positionSlider->setKnobs(100 - end->value(), 100 - start->value());
    syncing_ = false;
    changed();
}

void TFoAchse::positionEdited() {
    if (filling_) return;
    if (!syncing_) {
        syncing_ = true;
        // A typed position moves its knob, measured from the bottom of the slider.
        positionSlider->setKnobs(100 - end->value(), 100 - start->value());
        syncing_ = false;
    }
    changed();
}

// The handlers stay silent while the fields are written, so filling neither applies anything nor
// switches off the automatic range.
void TFoAchse::fill(const AxisSettings& a, double shownTicks, ApplyFn apply) {
    filling_ = true;
    apply_ = std::move(apply);
    title->setText(a.title);
    format->setText(a.format);
    high->setValue(a.high);
    low->setValue(a.low);
    // A tick step of 0 is shown as shownTicks, the step the axis currently shows.
    ticks->setValue(a.ticks == 0 ? shownTicks : a.ticks);
    automatic->setChecked(a.automatic);
    start->setValue(int(a.start));
    end->setValue(int(a.end));
    setColourField(a.titleColor);
    // Runs after Oben and Unten are set, because the slider's span is computed from them.
    valueSliderFromEdits(false);
    positionSlider->setKnobs(100 - end->value(), 100 - start->value());
    filling_ = false;
}

void TFoAchse::openFor(const QString& caption, const AxisSettings& axis, double shownTicks, ApplyFn apply) {
    setWindowTitle(caption);
    fill(axis, shownTicks, std::move(apply));
    exec();
    // Stops any pending timer after the dialog closes, so that no apply runs while the dialog is
    // hidden.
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
    // Reads the colour stored on the chosen item. For "Andere..." this is the colour last given to
    // setColourField.
    a.titleColor = colour->currentData().value<QColor>();
    return a;
}

void TFoAchse::applyNow() {
    // An explicit apply also cancels the pending timer, so the same edits are not applied twice.
    timer_.stop();
    if (!apply_) return;
    // The callback returns the settings the axis now has. With the automatic range on, this
    // includes the range the axis computed.
    const AxisSettings shown = apply_(fields());
    if (shown.automatic) {
        // Writes the computed range back under filling_. Otherwise rangeEdited would uncheck
        // "automatisch" and start another apply.
        filling_ = true;
        high->setValue(shown.high);
        low->setValue(shown.low);
        valueSliderFromEdits(false);
        filling_ = false;
    }
}

} // namespace htrb::view
