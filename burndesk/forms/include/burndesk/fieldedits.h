#pragma once
// Edits of the order editor's detail panel: numbers shown in their display format with range and
// null text, device names that accept only their characters, lamps and a clickable note.
#include "burndesk/displayformat.h"

#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QVariant>

namespace htrb::desk {

class TNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    using Spec = NumberField;
    explicit TNumberEdit(Spec spec, QWidget* parent = nullptr);

    void setFieldValue(const QVariant& value);
    QVariant fieldValue() const { return value_; }
    const Spec& spec() const { return spec_; }
    // Takes what the operator typed, as Return or leaving the field does. False when the entry
    // was refused (the field shows its value again and `refused` carried the reason).
    bool finishEntry();

signals:
    void valueEdited(const QVariant& value); // the operator entered a valid value
    void refused(const QString& reason);     // the entry was no number or outside the range
    void entered(Qt::FocusReason reason);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showValue(bool editing);
    Spec spec_;
    QVariant value_;
    QString shown_; // the text last shown, to tell a typed entry from it
    bool finishing_ = false;
};

// Typed characters a device name does not accept are discarded.
class TDeviceNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class TLamp : public QLabel {
public:
    TLamp(const QString& caption, const QColor& on, QWidget* parent = nullptr);
    void setLit(bool lit);
    bool lit() const { return lit_; }

private:
    QColor on_;
    bool lit_ = false;
};

class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent*) override { emit clicked(); }
};

} // namespace htrb::desk
