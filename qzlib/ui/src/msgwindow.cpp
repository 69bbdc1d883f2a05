/*
 * Shows errors, notices and system notices in one frameless tool window, created on the first
 * message, with a coloured header, an icon and the text. InstallMessageWindow reads the PROGRAMM
 * settings and registers WindowSink, which queues each request to the event loop; from there
 * showMessage fills the single TFoMsg. Errors and notices hide after Fehlermeldezeit milliseconds
 * unless kept. A system notice stays and is remembered, so it reappears after each timed hide.
 */
#include "qzlib/msgwindow.h"

#include "qzlib/eingabe.h"
#include "qzlib/ini.h"
#include "qzlib/init.h"
#include "qzlib/log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <functional>

namespace qz {
namespace {
// Created by instance(); no code here deletes it, so existing() stays non-null after the first
// message.
TFoMsg* g_window = nullptr;

// Header strip with a vertical gradient of a fixed number of colour steps.
class GradientPanel : public QWidget {
public:
    using QWidget::QWidget;
    void setColors(const QColor& from, const QColor& to) {
        from_ = from;
        to_ = to;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        constexpr int kSteps = 15;
        QPainter p(this);
        for (int i = 0; i < kSteps; ++i) {
            // f runs from 0 to 1, so the first band is exactly from_ and the last exactly to_.
            // Integer band edges leave no gaps: for height 33, band 0 spans 0 to 2 and band 14
            // spans 30 to 33.
            const double f = double(i) / (kSteps - 1);
            const QColor c(int(from_.red() + f * (to_.red() - from_.red())),
                           int(from_.green() + f * (to_.green() - from_.green())),
                           int(from_.blue() + f * (to_.blue() - from_.blue())));
            const int y0 = height() * i / kSteps, y1 = height() * (i + 1) / kSteps;
            p.fillRect(0, y0, width(), y1 - y0, c);
        }
    }

private:
    QColor from_ = Qt::white, to_ = Qt::white;
};

struct KindLook {
    QStyle::StandardPixmap image;
    QColor from, to;
    const char* caption;
    QColor textColor;
    const char* category;
};

// Each kind fixes the icon, header gradient, caption, text colour and log category; unknown values
// get the system-notice look.
KindLook lookOf(MsgKind kind) {
    switch (kind) {
    case MsgKind::Error:
        return {QStyle::SP_MessageBoxCritical,
                QColor(255, 128, 128),
                Qt::red,
                " F e h l e r ",
                Qt::red,
                "ErrInfo"};
    case MsgKind::Notice:
        return {QStyle::SP_MessageBoxInformation,
                QColor(0, 255, 128),
                QColor(0, 255, 0),
                " H i n w e i s ",
                Qt::black,
                "Info"};
    case MsgKind::SystemNotice:
    default:
        return {QStyle::SP_MessageBoxInformation, Qt::white, QColor(0, 255, 255),
                " S Y S T E M - H i n w e i s ",  Qt::black, "SysInfo"};
    }
}

QFont arialPixels(int px) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    return f;
}
} // namespace

TFoMsg::Settings& TFoMsg::settings() {
    static Settings s;
    return s;
}

void TFoMsg::ReadSettings() {
    Settings& s = settings();
    // Missing keys keep the defaults: 2000 ms and 0 for every position.
    s.Fehlermeldezeit = IniReadInteger("PROGRAMM", "Fehlermeldezeit", 2000);
    s.FehlerAnzeige_X = IniReadInteger("PROGRAMM", "FehlerAnzeige_X", 0);
    s.FehlerAnzeige_Y = IniReadInteger("PROGRAMM", "FehlerAnzeige_Y", 0);
    s.FehlerAnzeige_X1 = IniReadInteger("PROGRAMM", "FehlerAnzeige_X1", 0);
    s.FehlerAnzeige_X2 = IniReadInteger("PROGRAMM", "FehlerAnzeige_X2", 0);
}

TFoMsg* TFoMsg::instance() {
    if (!g_window) {
        g_window = new TFoMsg();
        // Placed once at creation, so the window has a position before its first show.
        g_window->applyPosition(0);
    }
    return g_window;
}

TFoMsg* TFoMsg::existing() {
    return g_window;
}

TFoMsg::TFoMsg() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0)); // cream
    setPalette(pal);
    setFixedSize(731 + 8, 183 + 8);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(0);
    auto* header = new GradientPanel(this);
    header->setFixedHeight(33);
    Cappanel = header;
    captionLabel = new QLabel(header);
    captionLabel->setFont(arialPixels(19));
    captionLabel->setAlignment(Qt::AlignCenter);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(captionLabel);
    outer->addWidget(header);

    auto* body = new QHBoxLayout;
    Bild = new QLabel(this);
    Bild->setFixedWidth(106);
    Bild->setAlignment(Qt::AlignCenter);
    MsgLabel = new QLabel(this);
    MsgLabel->setFont(arialPixels(21));
    MsgLabel->setAlignment(Qt::AlignCenter);
    MsgLabel->setWordWrap(true);
    MsgLabel->setTextFormat(Qt::PlainText);
    body->addWidget(Bild);
    body->addWidget(MsgLabel, 1);
    outer->addLayout(body, 1);

    Timer1.setHandler([this] { hideTimerTick(); });
}

void TFoMsg::applyPosition(int kind) {
    const Settings& s = settings();
    switch (kind) {
    case 0:
        // A non-zero FehlerAnzeige_X or FehlerAnzeige_Y wins, and a zero one keeps the current
        // coordinate. With both zero the window is centred: 739 by 191 on a 1920 by 1080 screen
        // goes to 591, 445.
        if (s.FehlerAnzeige_X != 0 || s.FehlerAnzeige_Y != 0) {
            move(s.FehlerAnzeige_X != 0 ? s.FehlerAnzeige_X : x(),
                 s.FehlerAnzeige_Y != 0 ? s.FehlerAnzeige_Y : y());
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect r = screen->geometry();
            move(r.width() / 2 - width() / 2, r.height() / 2 - height() / 2);
        }
        break;
    case 1:
        // Kinds 1 and 2 only set x and keep y; other values leave the window in place.
        move(s.FehlerAnzeige_X1, y());
        break;
    case 2:
        move(s.FehlerAnzeige_X2, y());
        break;
    default:
        break;
    }
}

void TFoMsg::setHeader(const QColor& from, const QColor& to, const QString& caption) {
    static_cast<GradientPanel*>(Cappanel)->setColors(from, to);
    captionLabel->setText(caption);
}

void TFoMsg::showMessage(MsgKind kind, const QString& text, int position, bool keepOrStayOnTop) {
    // A system notice keeps the window's place and is remembered for re-showing; other kinds move
    // the window first.
    if (kind == MsgKind::SystemNotice)
        pendingSysInfo_ = text;
    else
        applyPosition(position);
    // Stops the previous message's countdown so it cannot hide this one early.
    Timer1.setEnabled(false);

    const KindLook look = lookOf(kind);
    const QString shown = ExpandBreaks(text);
    Bild->setPixmap(style()->standardIcon(look.image).pixmap(64, 64));
    setHeader(look.from, look.to, QString::fromLatin1(look.caption));
    MsgLabel->setText(shown);
    QPalette pal = MsgLabel->palette();
    pal.setColor(QPalette::WindowText, look.textColor);
    MsgLabel->setPalette(pal);
    const bool stayOnTop = kind == MsgKind::Notice && keepOrStayOnTop;
    // Changed only when it differs, since setting a window flag hides a visible window until the
    // show below.
    if (stayOnTop != bool(windowFlags() & Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTop);

    // No event loop here: the window paints when the program's loop runs next.
    show();
    raise();
    if (TFoEingabe* dialog = TFoEingabe::current()) dialog->raise(); // the open question stays usable
    // Logged under ErrInfo, Info or SysInfo with breaks already expanded.
    LogText(QString::fromLatin1(look.category), shown);

    // keepOrStayOnTop is the keep flag for errors and stay-on-top for notices; either way it
    // leaves the message up until hidden or replaced.
    const bool startTimer = kind != MsgKind::SystemNotice && !keepOrStayOnTop;
    if (startTimer) {
        Timer1.setInterval(settings().Fehlermeldezeit);
        Timer1.setEnabled(true);
    }
}

void TFoMsg::hideMessage() {
    Timer1.setEnabled(false);
    hide();
}

void TFoMsg::hideTimerTick() {
    Timer1.setEnabled(false);
    // During shutdown the window closes and no pending notice is shown again.
    if (ShuttingDown()) {
        close();
        return;
    }
    if (isVisible()) hide();
    // Showing the remembered notice starts no timer, so it stays until the next message or hide.
    if (!pendingSysInfo_.isEmpty()) showMessage(MsgKind::SystemNotice, pendingSysInfo_, 0, false);
}

void TFoMsg::mousePressEvent(QMouseEvent*) {
    hide();
} // a running hide timer keeps running

void TFoMsg::closeEvent(QCloseEvent* event) {
    Timer1.setEnabled(false);
    QWidget::closeEvent(event);
}

namespace {
// Messages come from anywhere, also from library code in the middle of its work (a lock held, a
// controller answer half handled): they are queued to the event loop and shown from there, in the
// order they were raised, so showing one never re-enters the code that raised it.
void later(std::function<void()> show) {
    auto* app = QCoreApplication::instance();
    // Without an application instance the message is dropped.
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [show = std::move(show)] {
            // A message still queued when shutdown begins is dropped.
            if (!ShuttingDown()) show();
        },
        Qt::QueuedConnection);
}

class WindowSink : public MessageSink {
public:
    // Text and flags are captured by value because the lambda runs after this call returns.
    void showError(const QString& text, int position, bool keep) override {
        later([=] { TFoMsg::instance()->showMessage(MsgKind::Error, text, position, keep); });
    }
    void showInfo(const QString& text, bool stayOnTop, int position) override {
        later([=] { TFoMsg::instance()->showMessage(MsgKind::Notice, text, position, stayOnTop); });
    }
    void showSysInfo(const QString& text) override {
        later([=] { TFoMsg::instance()->showMessage(MsgKind::SystemNotice, text, 0, false); });
    }
    void hide() override {
        later([] {
            // Only an existing window is hidden, so hide never creates one.
            if (TFoMsg* w = TFoMsg::existing()) w->hideMessage();
        });
    }
};
} // namespace

void InstallMessageWindow() {
    // One sink for the whole process, so its address stays valid; each call rereads the settings.
    static WindowSink sink;
    TFoMsg::ReadSettings();
    SetMessageSink(&sink);
}

} // namespace qz
