#pragma once
// Records what the program would show in its message window, instead of showing it, for as long as
// the object lives.
#include <QList>
#include <QStringList>
#include <qzlib/msg.h>

namespace htrbtest {

class RecordingSink : public qz::MessageSink {
public:
    RecordingSink() { qz::SetMessageSink(this); }
    ~RecordingSink() override { qz::SetMessageSink(nullptr); }
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    void showError(const QString& text, int, bool keep) override {
        errors << text;
        kept << keep;
    }
    void showInfo(const QString& text, bool, int) override { infos << text; }
    void showSysInfo(const QString& text) override { infos << text; }
    void hide() override {}

    QStringList errors; // ShowError texts, in order
    QList<bool> kept;   // their keep flags
    QStringList infos;  // ShowInfo and ShowSysInfo texts
};

} // namespace htrbtest
