#include "qzlib/dialogs.h"

#include "qzlib/log.h"

#include <cstdio>

namespace qz {
namespace {
DialogHandler g_handler;
DialogHandler g_answerer;

// Without a window system the default button answers, so tools never hang on a question.
DialogResult defaultAnswer(const DialogRequest& r) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(r.caption), qPrintable(r.text));
    switch (r.kind) {
    case DialogKind::YesNo:
    case DialogKind::YesNoCancel:
        return {DialogAnswer::Yes, {}};
    case DialogKind::Warning:
        return {DialogAnswer::No, {}};
    case DialogKind::AbortIgnore:
        return {DialogAnswer::Abort, {}};
    case DialogKind::Password:
        return {DialogAnswer::Cancel, {}};
    default:
        return {DialogAnswer::Ok, {}};
    }
}

// The dialog runs its own loop only while it is open; nothing is processed before or after it, so
// asking never delivers events to the caller's half-finished work.
DialogResult askLogged(DialogKind kind, const QString& caption, const QString& text) {
    LogText("DLG", caption + u' ' + text);
    return RunDialog({kind, caption, text});
}
} // namespace

void SetDialogHandler(DialogHandler handler) {
    g_handler = std::move(handler);
}
void SetDialogAnswerer(DialogHandler answerer) {
    g_answerer = std::move(answerer);
}

DialogResult RunDialog(const DialogRequest& request) {
    if (g_answerer) return g_answerer(request);
    if (g_handler) return g_handler(request);
    return defaultAnswer(request);
}

void ShowNotice(const QString& text) {
    askLogged(DialogKind::Notice, QStringLiteral("Hinweis"), text);
}

bool AskYesNo(const QString& text) {
    return askLogged(DialogKind::YesNo, QStringLiteral("Frage"), text).answer == DialogAnswer::Yes;
}

bool AskWarning(const QString& text) {
    return askLogged(DialogKind::Warning, QStringLiteral("Achtung"), text).answer == DialogAnswer::Yes;
}

} // namespace qz
