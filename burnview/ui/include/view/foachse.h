#pragma once
// The axis dialog: title, value format, range, increment, automatic range, position and title
// colour of one axis, with range sliders beside the range and position fields. Every change is
// applied 500 ms after the last one.
#include "view/chartsettings.h"
#include <QDialog>
#include <QTimer>
#include <functional>

class QLineEdit;
class QDoubleSpinBox;
class QSpinBox;
class QCheckBox;
class QComboBox;
class QSlider;

namespace htrb::view {

// Two vertical sliders side by side as one range: the lower knob never passes the upper one.
class TRangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit TRangeSlider(QWidget* parent = nullptr);
    void setRange(int minimum, int maximum);
    void setKnobs(int lower, int upper); // without the moved signal
    int lower() const;
    int upper() const;
    int minimum() const;
    int maximum() const;
    QSlider* lowerKnob;
    QSlider* upperKnob;

signals:
    void moved(int lower, int upper); // the operator moved a knob

private:
    bool setting_ = false;
};

class TFoAchse : public QDialog {
    Q_OBJECT
public:
    explicit TFoAchse(QWidget* parent = nullptr);

    // Applies the fields and returns what the axis then shows (its automatic range included).
    using ApplyFn = std::function<AxisSettings(const AxisSettings&)>;
    // Fills the fields (an increment of 0 becomes `shownTicks`), then runs modally.
    void openFor(const QString& caption, const AxisSettings& axis, double shownTicks, ApplyFn apply);
    // Without running: fills the fields (tests drive the dialog through its widgets).
    void fill(const AxisSettings& axis, double shownTicks, ApplyFn apply);
    AxisSettings fields() const;
    void applyNow(); // what the timer does when it runs out

    QLineEdit* title;
    QLineEdit* format;
    QDoubleSpinBox* high;
    QDoubleSpinBox* low;
    QDoubleSpinBox* ticks;
    QCheckBox* automatic;
    QSpinBox* start;
    QSpinBox* end;
    QComboBox* colour;
    // "Skalenwert": hundredths of the value, over 0 … twice the maximum.
    TRangeSlider* valueSlider;
    // "Skalenposition": knobs at 100 − end and 100 − start.
    TRangeSlider* positionSlider;

private:
    void changed();
    void rangeEdited();
    void valueSliderMoved(int lower, int upper);
    void positionSliderMoved(int lower, int upper);
    void positionEdited();
    void valueSliderFromEdits(bool widenOnly);
    void setColourField(const QColor& c);
    QTimer timer_;
    ApplyFn apply_;
    bool filling_ = false;
    bool syncing_ = false; // a coupling is moving the other side
    QColor custom_;
};

} // namespace htrb::view
