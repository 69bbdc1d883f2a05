#include "sim/server.h"

#include <QHostAddress>
#include <algorithm>

namespace sim {
namespace {
constexpr int kTickMs = 100;
constexpr int kSplitPauseMs = 30;
const QByteArray kGarbage("\x01#~\xff\x7f#12,", 9);
} // namespace

Server::Server(Controller& controller, double speed, QObject* parent)
    : QObject(parent), controller_(controller), speed_(speed),
      simulatedAtStart_(controller.simulatedSeconds()) {
    elapsed_.start();
    connect(&server_, &QTcpServer::newConnection, this, &Server::acceptConnection);
    connect(&ticker_, &QTimer::timeout, this, &Server::catchUp);
    ticker_.start(kTickMs);
}

bool Server::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

void Server::catchUp() {
    const double target = simulatedAtStart_ + elapsed_.nsecsElapsed() / 1e9 * speed_;
    controller_.advance(target - controller_.simulatedSeconds());
}

void Server::acceptConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // One client at a time: a new connection replaces the old one, as after a client restart.
        if (client_) client_->abort();
        client_ = socket;
        ++accepted_;
        incoming_.clear();
        busyUntilMs_ = 0;
        connect(socket, &QTcpSocket::readyRead, this, &Server::readTelegrams);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void Server::readTelegrams() {
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket || socket != client_) return;
    incoming_.append(socket->readAll());
    qsizetype end;
    while (client_ && (end = incoming_.indexOf(';')) >= 0) {
        const QByteArray telegram = incoming_.left(end);
        incoming_.remove(0, end + 1);
        catchUp();
        const QByteArray frame = controller_.handle(telegram);
        if (frame.isEmpty()) continue;
        ++received_[frame.front()];
        answer(frame);
    }
    if (incoming_.size() > MaxIncoming) incoming_.clear();
}

void Server::answer(QByteArray frame) {
    ++answers_;
    auto every = [this](int n) { return n > 0 && answers_ % n == 0; };
    if (every(faults_.dropEvery)) {
        client_->abort();
        return;
    }
    if (every(faults_.garbageEvery)) frame.prepend(kGarbage);
    const qint64 now = elapsed_.elapsed();
    const qint64 due = std::max(now + (every(faults_.delayEvery) ? faults_.delayMs : 0), busyUntilMs_);
    if (faults_.splitAnswers && frame.size() > 1) {
        const qsizetype half = frame.size() / 2;
        writeAt(due, frame.left(half));
        writeAt(due + kSplitPauseMs, frame.mid(half));
        busyUntilMs_ = due + kSplitPauseMs;
    } else {
        writeAt(due, frame);
        busyUntilMs_ = due;
    }
}

void Server::writeAt(qint64 dueMs, const QByteArray& bytes) {
    const qint64 wait = dueMs - elapsed_.elapsed();
    if (wait <= 0) {
        client_->write(bytes);
        client_->flush();
        return;
    }
    QTimer::singleShot(int(wait), this, [socket = QPointer<QTcpSocket>(client_), bytes] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes);
            socket->flush();
        }
    });
}

} // namespace sim
