#pragma once
// Link: the TCP connection to the strand controller and its telegram discipline. One command is
// outstanding at a time; later ones wait in a queue until the answer came or its timeout passed. The
// status is requested at least every poll interval, and a lost connection is tried again after a quiet
// time. Everything is driven by socket and timer signals: nothing here waits.
#include "strand/requests.h"

#include <protocol/frames.h>
#include <protocol/vocabulary.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace burnline {

struct LinkTiming {
    int superviseMs = 1000; // supervision: polling when idle, reconnection when down
    int reconnectMs = 5000; // quiet time after the last socket event before a new connection attempt
    int answerMs = 5000;    // longest wait for an answer ("Timeout")
    int pollMs = 5000;      // longest time between two status requests ("StatusFrequenz")
    int followUpMs = 200;   // longest wait for a follow-up frame an answer announced
};

// German text of a socket error, for the traffic list and the log.
QString SocketErrorText(QAbstractSocket::SocketError error);

class Link : public QObject, public RequestChannel {
    Q_OBJECT
public:
    explicit Link(QObject* parent = nullptr);
    ~Link() override;

    void setTiming(const LinkTiming& timing) { timing_ = timing; }
    const LinkTiming& timing() const { return timing_; }

    // Starts connecting and keeps the link up from now on.
    void open(const QString& host, quint16 port);
    // Ends the link for good (no further attempts).
    void close();
    // Ends the connection at once and connects again, without a word to the controller first.
    void reconnect();

    bool online() const { return online_; }
    // Queues a telegram ("Z;", "S…;"); it goes out when every earlier one is answered or timed out.
    // While offline it is dropped and the result is false.
    bool send(const QByteArray& telegram) { return enqueue(telegram, nullptr); }
    // The same for an owner that gets the answer (see Requester); everyone sees it through `answered` too.
    bool request(const QByteArray& telegram, Requester& by) override { return enqueue(telegram, &by); }
    // The status is requested next, before queued telegrams wait for their turn again.
    void requestPoll() { pollRequested_ = true; }
    // Nothing awaited and nothing queued.
    bool idle() const { return online_ && !awaiting() && queue_.isEmpty(); }
    char awaitedLetter() const { return buffer_.awaitedLetter(); }
    int queued() const { return int(queue_.size()); }
    QAbstractSocket::SocketState socketState() const { return socket_.state(); }
    const QString& host() const { return host_; }

signals:
    void onlineChanged(bool online);
    // One signal per answer frame, follow-up frames included; a frame that came after its wait ended
    // is marked stale.
    void answered(const protocol::Frame& frame);
    // The answer to `telegram` did not come within the answer timeout.
    void answerMissing(const QByteArray& telegram);
    // The link is idle: the owner may send what is due in the background (clock, records).
    void ready();
    // Every line of the traffic list: sent and received text, socket errors, follow-up notes.
    void traffic(protocol::LogKind kind, const QString& text);

private:
    struct Queued {
        QByteArray telegram;
        Requester* requester = nullptr;
    };
    bool awaiting() const;
    bool enqueue(const QByteArray& telegram, Requester* requester);
    void pump();
    void transmit(const Queued& telegram);
    // Every request sent or queued ends unanswered (the connection is gone).
    void abandonRequests();
    void connectNow();
    void setOnline(bool up);
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void onAnswerTimeout();
    void onSupervise();
    qint64 now() const { return clock_.elapsed(); }

    LinkTiming timing_;
    QString host_;
    quint16 port_ = 0;
    QTcpSocket socket_;
    protocol::FrameBuffer buffer_{protocol::StaleFrames::Return};
    QList<Queued> queue_;
    QByteArray lastCommand_;
    Requester* pending_ = nullptr;       // owner of the telegram whose answer is awaited
    QHash<char, Requester*> lateOwners_; // by letter: who sent the last request, for its late answers
    bool followUpAwaited_ = false;
    bool online_ = false;
    bool closed_ = true;
    bool pollRequested_ = false;
    bool backgroundTurn_ = false; // after a status request, the background goes next
    qint64 lastPoll_ = 0, lastActivity_ = 0;
    QElapsedTimer clock_;
    QTimer answerTimer_, superviseTimer_;
};

} // namespace burnline
