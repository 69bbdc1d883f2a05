#include "burndesk/fieldedits.h"

#include "burndesk/displayformat.h"
#include "burndesk/orderrules.h"

#include <qzlib/str.h>

#include <QFocusEvent>

namespace htrb::desk {

TNumberEdit::TNumberEdit(Spec spec, QWidget* parent) : QLineEdit(parent), spec_(std::move(spec)) {
    setAlignment(Qt::AlignRight);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000,000 K/V²")));
    setPlaceholderText(spec_.nullText);
    connect(this, &QLineEdit::editingFinished, this, &TNumberEdit::commit);
}

void TNumberEdit::setFieldValue(const QVariant& value) {
    value_ = value;
    showValue(hasFocus() && !isReadOnly());
}

void TNumberEdit::showValue(bool editing) {
    if (value_.isNull()) {
        setText(QString());
        return;
    }
    const double v = value_.toDouble();
    if (!editing) {
        setText(FormatNumber(spec_.pattern, v));
        return;
    }
    QString plain = QString::number(v, 'f', ParseNumberPattern(spec_.pattern).decimals);
    setText(plain.replace(u'.', qz::formats().decimalSeparator));
}

void TNumberEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    emit entered(event->reason());
    if (!isReadOnly()) {
        showValue(true);
        selectAll();
    }
}

void TNumberEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    showValue(false);
}

// An entry that is no number or lies outside the range is not taken; the old value comes back.
void TNumberEdit::commit() {
    if (isReadOnly()) return;
    const QString text = this->text().trimmed();
    QVariant entered;
    double v = 0;
    if (text.isEmpty()) {
        if (!spec_.nullable) return showValue(hasFocus());
    } else if (!qz::TryParseFloat(text, v) || (spec_.ranged && (v < spec_.min || v > spec_.max))) {
        return showValue(hasFocus());
    } else {
        entered = v;
    }
    const bool same = entered.isNull() ? value_.isNull() : (!value_.isNull() && value_.toDouble() == v);
    if (same) return;
    value_ = entered;
    emit valueEdited(entered);
}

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
