/*
 * Line edits for the order detail panel. A number edit shows its value in the field's display
 * pattern while unfocused. While focused and writable, it shows plain digits with the pattern's
 * decimals and the configured decimal separator. A typed entry is taken on editingFinished through
 * finishEntry: the text is parsed against the field spec, and either the new value is announced or
 * the reason for refusal is. The device name validator strips characters a name may not hold, and
 * a lamp is a label coloured when lit and grey otherwise.
 */
#include "burndesk/fieldedits.h"

#include "burndesk/displayformat.h"
#include "burndesk/orderrules.h"

#include <qzlib/str.h>

#include <QFocusEvent>

namespace htrb::desk {

TNumberEdit::TNumberEdit(Spec spec, QWidget* parent) : QLineEdit(parent), spec_(std::move(spec)) {
    setAlignment(Qt::AlignRight);
    // Wide enough for a five-digit number with three decimals and the longest unit.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000,000 K/V²")));
    setPlaceholderText(spec_.nullText);
    connect(this, &QLineEdit::editingFinished, this, &TNumberEdit::finishEntry);
}

void TNumberEdit::setFieldValue(const QVariant& value) {
    value_ = value;
    // The plain editing form is shown only while the operator can actually type.
    showValue(hasFocus() && !isReadOnly());
}

void TNumberEdit::showValue(bool editing) {
    // A null value shows no text, so the placeholder shows the field's null text.
    if (value_.isNull()) {
        shown_.clear();
    } else if (!editing) {
        shown_ = FormatNumber(spec_.pattern, value_.toDouble());
    } else {
        // With a pattern of 3 decimals, 1.5 gives "1.500". The '.' is then replaced by the
        // configured separator, so ',' gives "1,500".
        shown_ = QString::number(value_.toDouble(), 'f', ParseNumberPattern(spec_.pattern).decimals);
        shown_.replace(u'.', qz::formats().decimalSeparator);
    }
    setText(shown_);
}

void TNumberEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Emitted even for read-only edits, before the text changes.
    emit entered(event->reason());
    if (!isReadOnly()) {
        showValue(true);
        selectAll();
    }
}

void TNumberEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The base class runs first, and only then does the text return to the display format.
    showValue(false);
}

// An entry that is refused leaves the value as it was and says why.
bool TNumberEdit::finishEntry() {
    // Unchanged text means nothing was typed, which counts as taken. finishing_ stops a nested
    // call while this one is still running its signals.
    if (isReadOnly() || finishing_ || text() == shown_) return true;
    finishing_ = true;
    const NumberEntry entry = ReadNumberEntry(text(), spec_);
    bool taken = entry.ok();
    if (!taken) {
        showValue(hasFocus());
        emit refused(entry.error);
    } else {
        // An empty entry is taken as a null value.
        const QVariant entered = entry.value ? QVariant(*entry.value) : QVariant();
        const bool same = entered.isNull() ? value_.isNull()
                                           : (!value_.isNull() && value_.toDouble() == entered.toDouble());
        // Null equals null and numbers compare as doubles. An unchanged value emits nothing, but
        // its text is still reformatted.
        if (!same) {
            value_ = entered;
            emit valueEdited(entered);
        }
        showValue(hasFocus());
    }
    finishing_ = false;
    return taken;
}

// Refused characters are dropped instead of rejecting the input. The cursor moves back by the
// number of characters dropped before it: "a b" with the cursor at 3 becomes "ab" with it at 2.
// The result is always Acceptable.
QValidator::State TDeviceNameValidator::validate(QString& input, int& pos) const {
    QString kept;
    int keptBeforeCursor = 0;
    for (int i = 0; i < input.size(); ++i)
        if (DeviceNameCharAllowed(input[i])) {
            kept += input[i];
            if (i < pos) ++keptBeforeCursor;
        }
    input = kept;
    pos = keptBeforeCursor;
    return Acceptable;
}

TLamp::TLamp(const QString& caption, const QColor& on, QWidget* parent) : QLabel(caption, parent), on_(on) {
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(34);
    setLit(false);
}

void TLamp::setLit(bool lit) {
    lit_ = lit;
    const QColor c = lit ? on_ : QColor(200, 200, 200);
    setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: white; border-radius: 6px; padding: 1px 4px; }")
            .arg(c.name()));
}

} // namespace htrb::desk
