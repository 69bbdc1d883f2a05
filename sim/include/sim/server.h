#pragma once
// The controller's TCP side: listens on 127.0.0.1, serves one client at a time, keeps the controller's
// state across reconnects and lets simulated time run at a chosen speed. Switches disturb the link for
// tests.
#include "sim/controller.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>

namespace sim {

struct LinkFaults {
    bool splitAnswers = false; // every answer in two writes with a pause between them
    int delayEvery = 0;        // every n-th answer is held back by delayMs (0 = never)
    int delayMs = 7000;
    int dropEvery = 0;    // the connection is dropped instead of the n-th answer
    int garbageEvery = 0; // garbage bytes in front of the n-th answer
    // The next n status answers that a record request follows come late: each is held back until the
    // client's next telegram and goes out right in front of its answer. A client that waits for the status
    // answer no longer than its timeout has given it up by then, and meets it while it awaits the record.
    int lateStatusBeforeRecord = 0;
};

class Server : public QObject {
    Q_OBJECT
public:
    // Beyond this many bytes without ";" the incoming text is noise and thrown away.
    static constexpr qsizetype MaxIncoming = 64 * 1024;

    Server(Controller& controller, double speed, QObject* parent = nullptr);
    ~Server() override;

    bool listen(quint16 port); // 0 = any free port
    quint16 port() const { return server_.serverPort(); }
    void setLinkFaults(const LinkFaults& faults) { faults_ = faults; }

    int telegramsReceived(char letter) const { return received_.value(letter); }
    int connectionsAccepted() const { return accepted_; }
    // Status answers sent late in front of a record answer (see LinkFaults::lateStatusBeforeRecord).
    int lateStatusAnswersSent() const { return lateStatusSent_; }

private:
    // Bytes due on the wire at a time. Due times never decrease along the queue and only its head is
    // written, so answers leave whole and in the order of their telegrams, however they are delayed.
    struct Outgoing {
        qint64 dueMs;
        QByteArray bytes;
    };

    void acceptConnection();
    void readTelegrams();
    void catchUp();
    void answer(QByteArray frame);
    void queue(qint64 dueMs, const QByteArray& bytes);
    void sendDue();
    void endConnection();

    Controller& controller_;
    double speed_;
    double simulatedAtStart_;
    QElapsedTimer elapsed_;
    QTimer ticker_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QByteArray incoming_;
    LinkFaults faults_;
    QHash<char, int> received_;
    int answers_ = 0;
    QByteArray heldStatus_; // a status answer held back for lateStatusBeforeRecord
    int lateStatusSent_ = 0;
    int accepted_ = 0;
    std::deque<Outgoing> outgoing_;
    QTimer sendTimer_;
};

} // namespace sim
