#pragma once
// The axis dialog: title, value format, range, increment, automatic range, position and title
// colour of one axis. Every change is applied 500 ms after the last one.
#include "view/chartsettings.h"
#include <QDialog>
#include <QTimer>
#include <functional>

class QLineEdit;
class QDoubleSpinBox;
class QSpinBox;
class QCheckBox;
class QComboBox;

namespace htrb::view {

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

private:
    void changed();
    void rangeEdited();
    void setColourField(const QColor& c);
    QTimer timer_;
    ApplyFn apply_;
    bool filling_ = false;
    QColor custom_;
};

} // namespace htrb::view
