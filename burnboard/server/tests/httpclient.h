#pragma once
// Raw HTTP exchanges with a server running in this thread's event loop: the client works in a thread of
// its own with blocking sockets while this thread keeps processing events.
#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <future>

namespace boardtest {

struct HttpAnswer {
    int status = 0; // 0: no answer
    QByteArray head, body;
    bool closedByServer = false;
    QByteArray header(const QByteArray& name) const {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ":")) return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

// Runs `work` in a thread of its own, processing this thread's events until it is done.
template <typename T> T WhileServing(std::function<T()> work) {
    std::future<T> result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return result.get();
}

// Reads one answer: until its body is complete or the server closes.
inline HttpAnswer ReadAnswer(QTcpSocket& socket) {
    QByteArray data;
    HttpAnswer answer;
    for (;;) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            answer.head = data.left(end);
            const QByteArray length = answer.header("Content-Length");
            if (!length.isEmpty() && data.size() - end - 4 >= length.toLongLong()) break;
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            answer.closedByServer = true;
            break;
        }
        if (!socket.waitForReadyRead(10000)) {
            answer.closedByServer = socket.state() != QAbstractSocket::ConnectedState;
            data += socket.readAll();
            if (answer.closedByServer) continue;
            break;
        }
        data += socket.readAll();
    }
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) return answer;
    answer.head = data.left(end);
    answer.body = data.mid(end + 4);
    const QList<QByteArray> statusLine = answer.head.left(answer.head.indexOf('\r')).split(' ');
    answer.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    return answer;
}

// Sends the raw request on a new connection and reads the answer.
inline HttpAnswer Exchange(quint16 port, const QByteArray& request) {
    return WhileServing<HttpAnswer>([port, request] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(10000)) return HttpAnswer{};
        socket.write(request);
        socket.waitForBytesWritten(10000);
        return ReadAnswer(socket);
    });
}

inline HttpAnswer Get(quint16 port, const QByteArray& path) {
    return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

} // namespace boardtest
