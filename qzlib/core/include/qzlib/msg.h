#pragma once
// Message window entry points (qzlib_msg). The window lives in the ui library; code without windows
// (data layer, tools) calls the same functions and the message is at least logged.
#include <QString>

namespace qz {

void ShowError(const QString& text, int position = 0, bool keep = false);
void ShowInfo(const QString& text, bool stayOnTop = false, int position = 0);
void ShowSysInfo(const QString& text);
void HideMsg();
// An error met inside library code that may hold a lock or be called from anywhere: shown (and
// logged) later from the event loop, never inside the caller. Without an event loop it goes to
// standard error.
void PostError(const QString& text);

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void showError(const QString& text, int position, bool keep) = 0;
    virtual void showInfo(const QString& text, bool stayOnTop, int position) = 0;
    virtual void showSysInfo(const QString& text) = 0;
    virtual void hide() = 0;
};
// Installed by the ui library; null restores the log-only sink.
void SetMessageSink(MessageSink* sink);

// "<BR>" in any letter case becomes a line break.
QString ExpandBreaks(const QString& text);

} // namespace qz
