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
    sendTimer_.setSingleShot(true);
    sendTimer_.setTimerType(Qt::PreciseTimer);
    connect(&sendTimer_, &QTimer::timeout, this, &Server::sendDue);
}

Server::~Server() {
    // The sockets end with the listening server, after this object's members: their end must not
    // reach back into it.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>())
        socket->disconnect(this);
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
        if (client_) {
            client_->abort();
            endConnection();
        }
        client_ = socket;
        ++accepted_;
        incoming_.clear();
        connect(socket, &QTcpSocket::readyRead, this, &Server::readTelegrams);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == client_) endConnection();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Answers still queued die with the connection; so does a record handed out but not acknowledged.
void Server::endConnection() {
    incoming_.clear();
    heldStatus_.clear();
    outgoing_.clear();
    sendTimer_.stop();
    controller_.linkLost();
}

void Server::readTelegrams() {
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket || socket != client_) return;
    incoming_.append(socket->readAll());
    qsizetype end;
    while (socket->state() == QAbstractSocket::ConnectedState && (end = incoming_.indexOf(';')) >= 0) {
        const QByteArray telegram = incoming_.left(end);
        incoming_.remove(0, end + 1);
        // The program speaks again after everything sent so far left: it had the chance to take it.
        if (outgoing_.empty()) controller_.acknowledgeRecords();
        catchUp();
        const QByteArray frame = controller_.handle(telegram);
        if (frame.isEmpty()) continue;
        ++received_[frame.front()];
        if (!heldStatus_.isEmpty()) {
            // The held status answer goes out first, as the controller's answers keep their order.
            queue(elapsed_.elapsed(), heldStatus_);
            heldStatus_.clear();
            sendDue();
            if (frame.front() == 'D') {
                --faults_.lateStatusBeforeRecord;
                ++lateStatusSent_;
            }
        }
        if (frame.front() == 'Z' && faults_.lateStatusBeforeRecord > 0) {
            heldStatus_ = frame;
            continue;
        }
        answer(frame);
    }
    if (incoming_.size() > MaxIncoming) incoming_.clear();
}

void Server::answer(QByteArray frame) {
    ++answers_;
    auto every = [this](int n) { return n > 0 && answers_ % n == 0; };
    if (every(faults_.dropEvery)) {
        client_->abort();
        endConnection();
        return;
    }
    if (every(faults_.garbageEvery)) frame.prepend(kGarbage);
    const qint64 due = elapsed_.elapsed() + (every(faults_.delayEvery) ? faults_.delayMs : 0);
    if (faults_.splitAnswers && frame.size() > 1) {
        const qsizetype half = frame.size() / 2;
        queue(due, frame.left(half));
        queue(due + kSplitPauseMs, frame.mid(half));
    } else {
        queue(due, frame);
    }
    sendDue();
}

void Server::queue(qint64 dueMs, const QByteArray& bytes) {
    // Behind a held-back answer the next one waits: a controller answers in order.
    if (!outgoing_.empty()) dueMs = std::max(dueMs, outgoing_.back().dueMs);
    outgoing_.push_back({dueMs, bytes});
}

void Server::sendDue() {
    const qint64 now = elapsed_.elapsed();
    while (!outgoing_.empty() && outgoing_.front().dueMs <= now) {
        if (client_ && client_->state() == QAbstractSocket::ConnectedState) {
            client_->write(outgoing_.front().bytes);
            client_->flush();
        }
        outgoing_.pop_front();
    }
    if (!outgoing_.empty()) sendTimer_.start(int(outgoing_.front().dueMs - now));
}

} // namespace sim
