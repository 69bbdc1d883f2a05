#include "strand/link.h"

#include <protocol/fields.h>

namespace burnline {

namespace {
bool isCommandLetter(char c) {
    return c >= 'A' && c <= 'Z';
}
const QByteArray kStatusRequest("Z;");
} // namespace

QString SocketErrorText(QAbstractSocket::SocketError error) {
    using E = QAbstractSocket::SocketError;
    switch (error) {
    case E::ConnectionRefusedError:
        return QStringLiteral("Verbindung abgelehnt");
    case E::RemoteHostClosedError:
        return QStringLiteral("Verbindung von der Steuerung beendet");
    case E::HostNotFoundError:
        return QStringLiteral("Adresse nicht gefunden");
    case E::SocketAccessError:
        return QStringLiteral("Zugriff verweigert");
    case E::SocketResourceError:
        return QStringLiteral("keine Verbindung mehr frei");
    case E::SocketTimeoutError:
        return QStringLiteral("Zeitüberschreitung beim Verbinden");
    case E::NetworkError:
        return QStringLiteral("Netzwerkfehler");
    case E::AddressInUseError:
        return QStringLiteral("Adresse belegt");
    case E::SocketAddressNotAvailableError:
        return QStringLiteral("Adresse nicht verfügbar");
    case E::TemporaryError:
        return QStringLiteral("vorübergehender Fehler");
    default:
        return QStringLiteral("Verbindungsfehler");
    }
}

Link::Link(QObject* parent) : QObject(parent) {
    clock_.start();
    answerTimer_.setSingleShot(true);
    // A coarse timer may end the wait up to 5 % early: an answer within the configured time would be missed.
    answerTimer_.setTimerType(Qt::PreciseTimer);
    connect(&answerTimer_, &QTimer::timeout, this, &Link::onAnswerTimeout);
    connect(&superviseTimer_, &QTimer::timeout, this, &Link::onSupervise);
    connect(&socket_, &QTcpSocket::connected, this, &Link::onConnected);
    connect(&socket_, &QTcpSocket::disconnected, this, &Link::onDisconnected);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &Link::onError);
    connect(&socket_, &QTcpSocket::readyRead, this, &Link::onReadyRead);
    connect(&socket_, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        lastActivity_ = now();
        if (state == QAbstractSocket::UnconnectedState) setOnline(false);
    });
}

Link::~Link() {
    closed_ = true;
    socket_.disconnect(this);
    socket_.abort();
}

void Link::open(const QString& host, quint16 port) {
    host_ = host;
    port_ = port;
    closed_ = false;
    connectNow();
    superviseTimer_.start(timing_.superviseMs);
}

void Link::close() {
    closed_ = true;
    superviseTimer_.stop();
    answerTimer_.stop();
    abandonRequests();
    socket_.abort();
    setOnline(false);
    lateOwners_.clear(); // nothing comes any more, and the owners may go before the link
}

void Link::reconnect() {
    if (closed_) return;
    emit traffic(protocol::LogKind::SocketError,
                 QStringLiteral("Verbindung %1:%2 wird neu aufgebaut").arg(host_).arg(port_));
    socket_.abort();
    setOnline(false);
    connectNow();
}

void Link::connectNow() {
    socket_.abort();
    abandonRequests();
    buffer_.clear();
    buffer_.setAwaitedLetter(0);
    followUpAwaited_ = false;
    lastActivity_ = now();
    socket_.connectToHost(host_, port_);
}

void Link::setOnline(bool up) {
    if (!up) {
        // Nothing sent on a lost connection can be answered any more.
        answerTimer_.stop();
        buffer_.setAwaitedLetter(0);
        followUpAwaited_ = false;
        abandonRequests();
    }
    if (online_ == up) return;
    online_ = up;
    emit onlineChanged(up);
}

bool Link::awaiting() const {
    return isCommandLetter(buffer_.awaitedLetter());
}

bool Link::enqueue(const QByteArray& telegram, Requester* requester) {
    if (!online_ || telegram.isEmpty()) return false;
    queue_.append({telegram, requester});
    pump();
    return true;
}

void Link::abandonRequests() {
    QList<Requester*> owners;
    if (pending_) owners << pending_;
    pending_ = nullptr;
    for (const Queued& q : std::as_const(queue_))
        if (q.requester) owners << q.requester;
    queue_.clear();
    // Told after the link's own state is settled: an owner may ask again at once (and is refused).
    for (Requester* owner : owners)
        owner->unanswered();
}

// Queued commands first; then the status when it is due, but after each status request the background
// (clock, records) gets one turn, so that neither starves the other.
void Link::pump() {
    if (closed_ || !online_ || awaiting()) return;
    if (!queue_.isEmpty()) {
        transmit(queue_.takeFirst());
        return;
    }
    const bool pollDue = pollRequested_ || now() - lastPoll_ > timing_.pollMs;
    if (pollDue && (pollRequested_ || !backgroundTurn_)) {
        transmit({kStatusRequest});
        return;
    }
    backgroundTurn_ = false;
    emit ready(); // the owner may send now
    if (pollDue && !awaiting()) transmit({kStatusRequest});
}

void Link::transmit(const Queued& queued) {
    const QByteArray& telegram = queued.telegram;
    if (socket_.write(telegram) < 0) {
        if (queued.requester) queued.requester->unanswered();
        return;
    }
    socket_.flush();
    lastCommand_ = telegram;
    pending_ = queued.requester;
    lateOwners_[telegram.front()] = queued.requester;
    buffer_.setAwaitedLetter(telegram.front());
    followUpAwaited_ = false;
    answerTimer_.start(timing_.answerMs);
    if (telegram == kStatusRequest) {
        lastPoll_ = now();
        pollRequested_ = false;
        backgroundTurn_ = true;
    }
    emit traffic(protocol::LogKind::Sent, protocol::FromCp1252(telegram));
}

void Link::onConnected() {
    lastActivity_ = now();
    setOnline(true);
    pollRequested_ = true;
    pump();
}

void Link::onDisconnected() {
    lastActivity_ = now();
    setOnline(false);
}

void Link::onError(QAbstractSocket::SocketError error) {
    lastActivity_ = now();
    emit traffic(protocol::LogKind::SocketError,
                 QStringLiteral("Verbindung %1:%2: %3").arg(host_).arg(port_).arg(SocketErrorText(error)));
    if (socket_.state() == QAbstractSocket::UnconnectedState) setOnline(false);
}

void Link::onReadyRead() {
    const QByteArray data = socket_.readAll();
    lastActivity_ = now();
    if (data.isEmpty()) return;
    emit traffic(protocol::LogKind::Received, protocol::FromCp1252(data));
    buffer_.append(data);
    const QList<protocol::Frame> frames = buffer_.takeFrames();
    bool progressed = false;
    for (const protocol::Frame& f : frames)
        progressed = progressed || !f.stale;
    const bool complete = !awaiting();
    Requester* const owner = pending_;
    if (complete) {
        answerTimer_.stop();
        followUpAwaited_ = false;
        pending_ = nullptr;
    } else if (progressed) {
        // The answer came and announced a follow-up frame: a controller sends it right behind, so the
        // wait for it is short and its absence is no missing answer.
        followUpAwaited_ = true;
        answerTimer_.start(timing_.followUpMs);
    }
    for (const protocol::Frame& f : frames) {
        if (!f.stale && f.letter == 'Z') lastPoll_ = now();
        if (!f.stale && f.followUp)
            emit traffic(protocol::LogKind::Received,
                         QStringLiteral("Folgesatz ") + QChar::fromLatin1(f.followUp));
        // A late frame belongs to whoever asked last with its letter; the others to the current owner.
        Requester* const to = f.stale ? lateOwners_.value(f.letter) : owner;
        if (to) to->answered(f);
        emit answered(f);
    }
    if (complete) pump();
}

void Link::onAnswerTimeout() {
    const bool followUp = followUpAwaited_;
    followUpAwaited_ = false;
    buffer_.setAwaitedLetter(0);
    Requester* const owner = pending_;
    pending_ = nullptr;
    if (!followUp) {
        if (owner) owner->unanswered();
        emit answerMissing(lastCommand_);
    }
    pump();
}

void Link::onSupervise() {
    if (closed_) return;
    if (socket_.state() == QAbstractSocket::ConnectedState)
        pump();
    else if (now() - lastActivity_ > timing_.reconnectMs)
        connectNow(); // also a connection attempt that hangs
}

} // namespace burnline
