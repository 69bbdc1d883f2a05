#pragma once
// "Charteinstellungen": curve colours, chart colour, margins and the absolute-date time axis, with
// a live preview; Cancel puts the settings back as they were.
#include "view/chartsettings.h"
#include <QDialog>
#include <functional>

class QCheckBox;
class QSpinBox;
class QPushButton;

namespace htrb::view {

class TFoChartSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFoChartSettings(QWidget* parent = nullptr);

    // Called after every change with the settings taken from the fields; `rebuild` is set when
    // the absolute-date option changed (the curves need other X values).
    using PreviewFn = std::function<void(const ChartSettings&, bool rebuild)>;
    // Fills the fields from `current` and remembers it.
    void fill(const ChartSettings& current, PreviewFn preview);
    // Runs the dialog; the result is the settings to keep (the remembered ones after Cancel).
    ChartSettings run(const ChartSettings& current, PreviewFn preview);
    ChartSettings fields() const { return edited_; }
    ChartSettings remembered() const { return remembered_; }

    void setColour(ColorRole role, const QColor& c); // as a colour button does
    void setChartColour(const QColor& c);
    QCheckBox* absoluteDate;
    std::array<QSpinBox*, 4> margins{}; // top, left, right, bottom as laid out

private:
    void changed(bool rebuild);
    ChartSettings edited_, remembered_;
    PreviewFn preview_;
    bool filling_ = false;
};

} // namespace htrb::view
