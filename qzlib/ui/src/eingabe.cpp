/*
 * Shows dialog requests as windows and turns the user's choice into a DialogResult. Notice, YesNo
 * and Warning use TFoEingabe, whose buttons, default button and warning sign depend on the kind.
 * On its first show a TFoEingabe sizes itself to its text and registers as the current dialog,
 * which the message window raises above itself. The other kinds use Qt's standard message boxes
 * and input dialog.
 */
#include "qzlib/eingabe.h"

#include "qzlib/msg.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

namespace qz {
namespace {
// Set on a dialog's first show and cleared by that dialog's destructor if it still points there.
TFoEingabe* g_current = nullptr;

// Buttons start on a fixed row at y=113, 119 by 35 pixels; layoutOnFirstActivation later moves
// them below the text and keeps x.
QPushButton* makeButton(QWidget* parent, int x, const QString& hint) {
    auto* b = new QPushButton(parent);
    b->setGeometry(x, 113, 119, 35);
    b->setToolTip(hint);
    b->setCursor(Qt::PointingHandCursor);
    b->setLayoutDirection(Qt::RightToLeft); // glyph on the right
    return b;
}
} // namespace

TFoEingabe* TFoEingabe::current() {
    return g_current;
}

TFoEingabe::TFoEingabe(DialogKind kind, const QString& caption, const QString& text)
    : QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint) {
    setWindowTitle(caption);
    setMinimumSize(476, 120);
    resize(476, 160);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    setFont(f);

    Label1 = new QLabel(this);
    Label1->move(11, 10);
    Label1->setTextFormat(Qt::RichText);
    // Label1 renders rich text, so each CR LF pair in the text is turned into a line break.
    QString html = text;
    html.replace(QLatin1String("\r\n"), QLatin1String("<BR>"));
    Label1->setText(html);

    Warnschild = new QLabel(this);
    // Shown only for Warning, where it takes the label's usual spot and pushes Label1 to x=80.
    Warnschild->setGeometry(11, 10, 48, 64);
    Warnschild->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    Warnschild->hide();

    OKBtn = makeButton(this, 340, QStringLiteral("Daten übernehmen"));
    ESCBtn = makeButton(this, 213, QStringLiteral("abbrechen"));
    OKBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ESCBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ESCBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Notice keeps only the OK button; Warning makes No the default, so Enter answers No; every
    // other kind defaults to Yes.
    switch (kind) {
    case DialogKind::Notice:
        OKBtn->setText(QStringLiteral("&Weiter"));
        ESCBtn->hide();
        OKBtn->setDefault(true);
        OKBtn->setFocus();
        break;
    case DialogKind::Warning:
        OKBtn->setText(QStringLiteral("&Ja"));
        ESCBtn->setText(QStringLiteral("&Nein"));
        ESCBtn->setDefault(true);
        ESCBtn->setFocus();
        Warnschild->show();
        Label1->move(80, 10);
        break;
    default:
        OKBtn->setText(QStringLiteral("&Ja"));
        ESCBtn->setText(QStringLiteral("&Nein"));
        OKBtn->setDefault(true);
        OKBtn->setFocus();
        break;
    }
    // Without auto-default, moving focus between buttons does not move the default, which
    // keyPressEvent relies on for Enter.
    OKBtn->setAutoDefault(false);
    ESCBtn->setAutoDefault(false);
}

TFoEingabe::~TFoEingabe() {
    if (g_current == this) g_current = nullptr;
}

void TFoEingabe::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Sizing needs the shown frame, so it happens on the first show only; later shows keep size
    // and place.
    if (firstActivation_) {
        firstActivation_ = false;
        layoutOnFirstActivation();
    }
}

// The box grows with its text up to two thirds of the screen's width; longer lines wrap, and the
// buttons sit below the last line.
void TFoEingabe::layoutOnFirstActivation() {
    g_current = this;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    // Room for the label: with a 1920-pixel screen and Label1 at x=11, max(476, 1280) - 11 - 10 =
    // 1259.
    const int widest = std::max(minimumWidth(), screenWidth * 2 / 3) - Label1->x() - 10;
    // The text is measured on one line first and wraps only if it is wider than that room.
    Label1->setWordWrap(false);
    Label1->adjustSize();
    if (Label1->width() > widest) {
        Label1->setWordWrap(true);
        Label1->resize(widest, Label1->heightForWidth(widest));
    }
    // Both buttons need 213 + 119 + 119 + 30 = 481 pixels, so the box is never narrower than that.
    const int minWidth = ESCBtn->x() + ESCBtn->width() + OKBtn->width() + 30;
    const int w = std::max({Label1->x() + Label1->width() + 10, minWidth, minimumWidth()});
    // 60 pixels under the text hold the button row, which then sits 10 pixels above the bottom
    // edge.
    const int h = std::max(Label1->y() + Label1->height() + 60, minimumHeight());
    resize(w, h);
    const int top = h - 10 - OKBtn->height();
    OKBtn->move(OKBtn->x(), top);
    ESCBtn->move(ESCBtn->x(), top);
    // Keep the whole dialog on the screen.
    if (screen) {
        const QRect area = screen->geometry();
        QRect g = frameGeometry();
        // Right and bottom are clamped before left and top, so a box larger than the screen keeps
        // its top-left corner visible.
        if (g.right() > area.right()) g.moveRight(area.right());
        if (g.bottom() > area.bottom()) g.moveBottom(area.bottom());
        if (g.left() < area.left()) g.moveLeft(area.left());
        if (g.top() < area.top()) g.moveTop(area.top());
        move(g.topLeft());
    }
    raise();
}

void TFoEingabe::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter follows the default button: No on a Warning, otherwise Yes or Weiter.
        if (ESCBtn->isDefault() && ESCBtn->isVisible())
            reject();
        else
            accept();
        event->accept();
        return;
    case Qt::Key_Escape:
        if (ESCBtn->isVisible()) reject();
        event->accept(); // without a visible cancel button Escape does nothing
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

DialogResult ShowEingabe(const DialogRequest& r) {
    switch (r.kind) {
    case DialogKind::Notice:
    case DialogKind::YesNo:
    case DialogKind::Warning: {
        TFoEingabe dialog(r.kind, r.caption, r.text);
        const int result = dialog.exec();
        // A Notice answers Ok however the box was closed.
        if (r.kind == DialogKind::Notice) return {DialogAnswer::Ok, {}};
        return {result == QDialog::Accepted ? DialogAnswer::Yes : DialogAnswer::No, {}};
    }
    case DialogKind::YesNoCancel: {
        const auto b =
            QMessageBox::question(nullptr, r.caption, ExpandBreaks(r.text),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Anything other than Yes or No, such as closing the box, counts as Cancel.
        return {b == QMessageBox::Yes ? DialogAnswer::Yes
                                      : (b == QMessageBox::No ? DialogAnswer::No : DialogAnswer::Cancel),
                {}};
    }
    case DialogKind::AbortIgnore: {
        const auto b = QMessageBox::critical(nullptr, r.caption, ExpandBreaks(r.text),
                                             QMessageBox::Abort | QMessageBox::Ignore, QMessageBox::Abort);
        return {b == QMessageBox::Ignore ? DialogAnswer::Ignore : DialogAnswer::Abort, {}};
    }
    case DialogKind::Password: {
        bool ok = false;
        const QString text = QInputDialog::getText(nullptr, r.caption, ExpandBreaks(r.text),
                                                   QLineEdit::Password, QString(), &ok);
        // A cancelled entry returns an empty text.
        return {ok ? DialogAnswer::Ok : DialogAnswer::Cancel, ok ? text : QString()};
    }
    case DialogKind::Info:
        QMessageBox::information(nullptr, r.caption, ExpandBreaks(r.text));
        return {DialogAnswer::Ok, {}};
    case DialogKind::Error:
    default:
        QMessageBox::critical(nullptr, r.caption, ExpandBreaks(r.text));
        return {DialogAnswer::Ok, {}};
    }
}

} // namespace qz
