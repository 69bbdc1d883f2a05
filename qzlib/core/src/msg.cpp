/*
 * Routes user messages either to an installed MessageSink or, when none is installed, to the log
 * with "<br>" turned into CRLF. Each Show function and HideMsg does nothing once ShuttingDown()
 * reports true. PostError defers an error to the application's event loop.
 */
#include "qzlib/msg.h"

#include "qzlib/init.h"
#include "qzlib/log.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>

namespace qz {
namespace {
// Not owned here; SetMessageSink(nullptr) sends later messages back to the log.
MessageSink* g_sink = nullptr;
}

void SetMessageSink(MessageSink* sink) {
    g_sink = sink;
}

QString ExpandBreaks(const QString& text) {
    // Case-insensitive, so "<BR>" and "<br>" both become line breaks.
    static const QRegularExpression br(QStringLiteral("<br>"), QRegularExpression::CaseInsensitiveOption);
    QString t = text;
    return t.replace(br, QStringLiteral("\r\n"));
}

void ShowError(const QString& text, int position, bool keep) {
    if (ShuttingDown()) return;
    if (g_sink)
        g_sink->showError(text, position, keep);
    else
        LogText("ErrInfo", ExpandBreaks(text));
}

void ShowInfo(const QString& text, bool stayOnTop, int position) {
    if (ShuttingDown()) return;
    if (g_sink)
        g_sink->showInfo(text, stayOnTop, position);
    else
        LogText("Info", ExpandBreaks(text));
}

void ShowSysInfo(const QString& text) {
    if (ShuttingDown()) return;
    if (g_sink)
        g_sink->showSysInfo(text);
    else
        LogText("SysInfo", ExpandBreaks(text));
}

void PostError(const QString& text) {
    if (auto* app = QCoreApplication::instance()) {
        // Queued, so the error appears only when the event loop next runs, not inside the caller;
        // ShowError still checks ShuttingDown at that time.
        QMetaObject::invokeMethod(
            app, [text] { ShowError(text, 0, true); }, Qt::QueuedConnection);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(ExpandBreaks(text)));
}

void HideMsg() {
    if (ShuttingDown()) return;
    if (g_sink) g_sink->hide();
}

} // namespace qz
