#pragma once
// Hands each notice to the configured command ([ALARM] Befehl): the command line is split without a
// shell, the command gets the text on standard input and HTRB_ALARM_STRANG, HTRB_ALARM_ART,
// HTRB_ALARM_TEXT and HTRB_ALARM_ZEIT in its environment. One command runs at a time, in the
// background; one that fails (or hangs) is logged and tried again later, and never holds up the watcher.
#include "boardserver/alerts.h"

#include <QObject>
#include <QProcess>
#include <QQueue>
#include <QTimer>
#include <memory>

namespace board {

struct SendTiming {
    int retryMs = 60000; // pause after a failed command
    int limitMs = 60000; // a command running longer is ended and counts as failed
    int attempts = 5;    // a notice is given up after this many failures
};

class AlertSender : public QObject {
    Q_OBJECT
public:
    using Timing = SendTiming;
    explicit AlertSender(const QString& commandLine, Timing timing = Timing{}, QObject* parent = nullptr);
    ~AlertSender() override;

    void send(const Notice& notice);
    int delivered() const { return delivered_; }
    int failures() const { return failures_; }
    int waiting() const { return int(queue_.size()); }

signals:
    void idle(); // nothing left to send

private:
    void next();
    void finished(bool ok, const QString& why);

    QStringList command_;
    Timing timing_;
    QQueue<Notice> queue_;
    std::unique_ptr<QProcess> running_;
    QTimer limit_, retry_;
    int attempt_ = 0, delivered_ = 0, failures_ = 0;
};

} // namespace board
