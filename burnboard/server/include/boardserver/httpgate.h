#pragma once
// HttpGate: a small read-only HTTP server on Qt HttpServer. It answers GET on the paths it is given and
// nothing else, with caps of its own that Qt's server lacks: concurrent connections, the size of one
// request, and the idle time of a connection. No answer carries more than the handler's body: errors are
// short German pages without details.
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QtHttpServer/QAbstractHttpServer>
#include <functional>
#include <map>

class QTcpSocket;

namespace board {

struct GateOptions {
    QHostAddress address = QHostAddress::LocalHost; // nothing is exposed until an address is named
    quint16 port = 0;                               // 0: the system picks a free one
    int maxConnections = 64;
    qint64 maxRequestBytes = 16 * 1024; // request line and headers; GET carries no body
    int idleMs = 30000;                 // a connection without traffic this long is closed
};

struct Reply {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
};

// The German page of an error status (404, 405, 413, 500, 503).
Reply ErrorReply(int status);

class HttpGate : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<Reply(const QString& rest)>;

    explicit HttpGate(const GateOptions& options, QObject* parent = nullptr);
    ~HttpGate() override;

    // Answers GET of exactly `path`; with `prefix` true also every path below it ("/api/orders/…"),
    // handing the handler the percent-decoded remainder.
    void route(const QString& path, Handler handler, bool prefix = false);

    // Starts listening; false when the address or port cannot be bound.
    bool start();
    quint16 port() const;
    int openConnections() const { return open_; }
    // Connections turned away at the cap, requests cut at the size cap.
    int refusedConnections() const { return refused_; }
    int oversizedRequests() const { return oversized_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    class Listener;
    void admit(QTcpSocket* socket);
    void refuse(QTcpSocket* socket, int status);
    Reply dispatch(const QString& path) const;

    GateOptions options_;
    Listener* listener_ = nullptr; // owned by the server once bound
    std::map<QString, std::pair<Handler, bool>> routes_;
    int open_ = 0, refused_ = 0, oversized_ = 0;
};

} // namespace board
