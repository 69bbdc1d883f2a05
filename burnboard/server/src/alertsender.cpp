/*
 * Queues notices and runs the command for the head of the queue, one process at a time. finished
 * either drops the head notice or keeps it for another attempt after retryMs. next starts the
 * following process, or emits idle when the queue is empty. limit_ kills a process that overruns,
 * which then arrives in finished as a failure.
 */
#include "boardserver/alertsender.h"

#include <qzlib/log.h>
#include <qzlib/process.h>

namespace board {

AlertSender::AlertSender(const QString& commandLine, Timing timing, QObject* parent)
    : QObject(parent), command_(QProcess::splitCommand(commandLine)), timing_(timing) {
    limit_.setSingleShot(true);
    retry_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] {
        if (running_) running_->kill(); // finished() follows with the crash
    });
    connect(&retry_, &QTimer::timeout, this, &AlertSender::next);
}

// Disconnects first so that killing the process does not call finished during destruction. It
// waits at most one second.
AlertSender::~AlertSender() {
    if (running_) {
        running_->disconnect(this);
        running_->kill();
        running_->waitForFinished(1000);
    }
}

void AlertSender::send(const Notice& notice) {
    qz::LogText("ALARM", notice.text);
    if (command_.isEmpty()) return; // no command configured: the board and the log show it
    queue_.enqueue(notice);
    // Starts at once only when no process runs and no retry pause is active. Otherwise the notice
    // waits in the queue.
    if (!running_ && !retry_.isActive()) next();
}

void AlertSender::next() {
    if (queue_.isEmpty()) {
        emit idle();
        return;
    }
    const Notice& n = queue_.head();
    running_ = std::make_unique<QProcess>();
    qz::InheritOnlyStandardChannels(*running_);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HTRB_ALARM_STRANG", n.strand);
    env.insert("HTRB_ALARM_ART", n.kind);
    env.insert("HTRB_ALARM_TEXT", n.text);
    env.insert("HTRB_ALARM_ZEIT", n.time.toString(Qt::ISODate));
    running_->setProcessEnvironment(env);
    running_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    running_->setStandardOutputFile(QProcess::nullDevice());
    // Writes the text once the process has started. Closing the write channel ends the command's
    // input.
    connect(running_.get(), &QProcess::started, this, [this] {
        running_->write(queue_.head().text.toUtf8() + "\n");
        running_->closeWriteChannel();
    });
    connect(running_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only FailedToStart is handled here, since a crash or kill also arrives through finished.
        // This keeps finished from being called twice.
        if (error == QProcess::FailedToStart) finished(false, QStringLiteral("nicht startbar"));
    });
    connect(running_.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        finished(status == QProcess::NormalExit && code == 0,
                 status == QProcess::NormalExit ? QStringLiteral("Rückgabewert %1").arg(code)
                                                : QStringLiteral("abgebrochen"));
    });
    limit_.start(timing_.limitMs);
    running_->start(command_.first(), command_.mid(1));
}

void AlertSender::finished(bool ok, const QString& why) {
    limit_.stop();
    // The process is still emitting the signal that led here, so it is released and deleted later
    // rather than at once.
    running_.release()->deleteLater();
    if (ok) {
        ++delivered_;
        attempt_ = 0;
        queue_.dequeue();
        next();
        return;
    }
    ++failures_;
    ++attempt_;
    qz::LogText("ALARM", QStringLiteral("Alarmbefehl fehlgeschlagen (%1, Versuch %2): %3")
                             .arg(why)
                             .arg(attempt_)
                             .arg(queue_.head().text));
    // With attempts 5, the notice is dropped after the fifth failure. The next notice still waits
    // retryMs.
    if (attempt_ >= timing_.attempts) {
        qz::LogText("ALARM", QStringLiteral("Alarm nicht zugestellt: ") + queue_.head().text);
        queue_.dequeue();
        attempt_ = 0;
    }
    retry_.start(timing_.retryMs);
}

} // namespace board
