/*
 * Edits a copy of ChartSettings in a tool dialog with nine colour buttons, four margin spin boxes
 * and an absolute-date check box. run loads the settings through fill, and each later change goes
 * through changed, which copies the widgets into edited_ and hands it to the preview callback so
 * the chart can update while the dialog is open. On OK the edited settings are returned; otherwise
 * the remembered ones are previewed again and returned.
 */
#include "view/fochartsettings.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace htrb::view {
namespace {

struct ColourButton {
    const char* text;
    int role; // ColorRole, or -1 for the chart colour
};
constexpr ColourButton kButtons[] = {
    {"DR", int(ColorRole::DR)},       {"RR", int(ColorRole::RR)},   {"Tc", int(ColorRole::Tc)},
    {"TSoll", int(ColorRole::TSoll)}, {"Tjp", int(ColorRole::Tjp)}, {"Tdp", int(ColorRole::Tdp)},
    {"Tjn", int(ColorRole::Tjn)},     {"Tdn", int(ColorRole::Tdn)}, {"Chart", -1}};

} // namespace

TFoChartSettings::TFoChartSettings(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Charteinstellungen"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (const ColourButton& b : kButtons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        // The nine buttons fill a 3×3 grid: index 4 lands at row 1, column 1 and "Chart" (index 8)
        // at row 2, column 2.
        grid->addWidget(button, row / 3, row % 3);
        ++row;
        connect(button, &QPushButton::clicked, this, [this, b] {
            const QColor old = b.role < 0 ? edited_.chart : edited_.colour(ColorRole(b.role));
            const QColor c = QColorDialog::getColor(old, this);
            if (!c.isValid()) return;
            if (b.role < 0)
                setChartColour(c);
            else
                setColour(ColorRole(b.role), c);
        });
    }
    grid->addWidget(new QLabel(QStringLiteral("Chart-Ränder"), this), 3, 0);
    // Upper limits in field order top, left, right, bottom.
    const int limits[4] = {20, 100, 100, 20};
    const char* names[4] = {"oben", "links", "rechts", "unten"};
    for (int i = 0; i < 4; ++i) {
        margins[i] = new QSpinBox(this);
        margins[i]->setRange(0, limits[i]);
        margins[i]->setToolTip(QString::fromLatin1(names[i]));
        grid->addWidget(margins[i], 4, i);
        // Margin and colour changes preview with rebuild false; only the date toggle passes true.
        connect(margins[i], &QSpinBox::valueChanged, this, [this] { changed(false); });
    }
    absoluteDate = new QCheckBox(QStringLiteral("X-Achse absolutes Datum"), this);
    grid->addWidget(absoluteDate, 5, 0, 1, 3);
    connect(absoluteDate, &QCheckBox::toggled, this, [this] { changed(true); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 6, 0, 1, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TFoChartSettings::fill(const ChartSettings& current, PreviewFn preview) {
    // setValue and setChecked emit their change signals; filling_ stops changed from copying
    // half-loaded widgets into edited_ and previewing them.
    filling_ = true;
    // edited_ receives the live changes, while remembered_ keeps the starting point for Cancel.
    edited_ = remembered_ = current;
    preview_ = std::move(preview);
    // Fields: top, left, right, bottom; stored order: left, top, right, bottom.
    margins[0]->setValue(current.margins[1]);
    margins[1]->setValue(current.margins[0]);
    margins[2]->setValue(current.margins[2]);
    margins[3]->setValue(current.margins[3]);
    absoluteDate->setChecked(current.absoluteDate);
    filling_ = false;
}

ChartSettings TFoChartSettings::run(const ChartSettings& current, PreviewFn preview) {
    fill(current, std::move(preview));
    const bool ok = exec() == QDialog::Accepted;
    // Cancelling previews the remembered settings so the chart drops the live changes, and asks
    // for a rebuild only when the date mode was toggled.
    if (!ok && preview_) preview_(remembered_, remembered_.absoluteDate != edited_.absoluteDate);
    return ok ? edited_ : remembered_;
}

void TFoChartSettings::setColour(ColorRole role, const QColor& c) {
    edited_.setColour(role, c);
    changed(false);
}

void TFoChartSettings::setChartColour(const QColor& c) {
    edited_.chart = c;
    changed(false);
}

void TFoChartSettings::changed(bool rebuild) {
    if (filling_) return;
    // Packs the fields back into stored order: stored {10, 5, 7, 3} was shown as top 5, left 10,
    // right 7, bottom 3, and comes back as {10, 5, 7, 3}.
    edited_.margins = {margins[1]->value(), margins[0]->value(), margins[2]->value(), margins[3]->value()};
    edited_.absoluteDate = absoluteDate->isChecked();
    if (preview_) preview_(edited_, rebuild);
}

} // namespace htrb::view
