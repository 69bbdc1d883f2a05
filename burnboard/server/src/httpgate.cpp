#include "boardserver/httpgate.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>
#include <exception>
#include <qzlib/log.h>

namespace board {
namespace {

struct ErrorText {
    int status;
    const char* reason;
    const char* text;
};
constexpr ErrorText kErrors[] = {
    {404, "Not Found", "Seite nicht gefunden"},
    {405, "Method Not Allowed", "Nur Lesen (GET) ist erlaubt"},
    {413, "Payload Too Large", "Anfrage zu groß"},
    {500, "Internal Server Error", "Interner Fehler, Einzelheiten im Protokoll des Servers"},
    {503, "Service Unavailable", "Zu viele Verbindungen, bitte später erneut versuchen"},
};

const ErrorText& ErrorOf(int status) {
    for (const ErrorText& e : kErrors)
        if (e.status == status) return e;
    return kErrors[3];
}

QByteArray ReasonOf(int status) {
    if (status == 200) return "OK";
    return ErrorOf(status).reason;
}

// An answer written straight to the socket, for connections the HTTP server never sees.
QByteArray RawResponse(const Reply& reply) {
    return "HTTP/1.1 " + QByteArray::number(reply.status) + " " + ReasonOf(reply.status) +
           "\r\nContent-Type: " + reply.contentType +
           "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
           reply.body;
}

} // namespace

Reply ErrorReply(int status) {
    const ErrorText& e = ErrorOf(status);
    const QByteArray text = QString::fromUtf8(e.text).toHtmlEscaped().toUtf8();
    return {e.status, "text/html; charset=utf-8",
            "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>" +
                QByteArray::number(e.status) + " " + text + "</title></head><body><h1>" + text +
                "</h1><p><a href=\"/\">Zur Übersicht</a></p></body></html>\n"};
}

// Accepts connections up to the cap and hands them to the HTTP server; the rest get 503 at once.
class HttpGate::Listener : public QTcpServer {
public:
    explicit Listener(HttpGate& gate) : gate_(gate) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (gate_.open_ >= gate_.options_.maxConnections) {
            gate_.refuse(socket, 503);
            ++gate_.refused_;
            return;
        }
        gate_.admit(socket);
        addPendingConnection(socket);
    }

private:
    HttpGate& gate_;
};

HttpGate::HttpGate(const GateOptions& options, QObject* parent)
    : QAbstractHttpServer(parent), options_(options) {}

HttpGate::~HttpGate() = default;

void HttpGate::route(const QString& path, Handler handler, bool prefix) {
    routes_[path] = {std::move(handler), prefix};
}

bool HttpGate::start() {
    listener_ = new Listener(*this);
    if (!listener_->listen(options_.address, options_.port)) {
        delete listener_;
        listener_ = nullptr;
        return false;
    }
    bind(listener_);
    return true;
}

quint16 HttpGate::port() const {
    return listener_ ? listener_->serverPort() : 0;
}

// Counts the connection while it lives, measures each request before the HTTP server reads it, and
// closes it when it stays quiet.
void HttpGate::admit(QTcpSocket* socket) {
    ++open_;
    connect(socket, &QObject::destroyed, this, [this] { --open_; });
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(options_.idleMs);
    connect(idle, &QTimer::timeout, socket, [socket] { socket->disconnectFromHost(); });
    idle->start();
    // Bytes of the request under way; an answer going out ends it.
    auto* pending = new qint64(0);
    connect(socket, &QObject::destroyed, socket, [pending] { delete pending; });
    connect(socket, &QTcpSocket::bytesWritten, socket, [pending, idle] {
        *pending = 0;
        idle->start();
    });
    // Connected before the HTTP server's own slot, so it runs first and can keep a request from it.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, pending, idle] {
        idle->start();
        *pending += socket->bytesAvailable();
        if (*pending <= options_.maxRequestBytes) return;
        ++oversized_;
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        refuse(socket, 413);
    });
}

// Answers with an error page and closes; whatever the client still sends is read and dropped.
void HttpGate::refuse(QTcpSocket* socket, int status) {
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->readAll();
    socket->write(RawResponse(ErrorReply(status)));
    socket->disconnectFromHost();
}

Reply HttpGate::dispatch(const QString& path) const {
    for (const auto& [base, route] : routes_) {
        const auto& [handler, prefix] = route;
        if (!prefix && path == base) return handler(QString());
        if (prefix && path.startsWith(base) && path.size() > base.size())
            return handler(path.mid(base.size()));
    }
    return ErrorReply(404);
}

bool HttpGate::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    Reply reply;
    if (request.method() != QHttpServerRequest::Method::Get) {
        reply = ErrorReply(405);
    } else {
        try {
            reply = dispatch(request.url().path(QUrl::FullyDecoded));
        } catch (const std::exception& e) {
            // The details go to the log only: an answer never names files, servers or code.
            qz::LogText("E", QStringLiteral("Board: %1").arg(QString::fromLocal8Bit(e.what())));
            reply = ErrorReply(500);
        }
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    if (reply.status == 405) responder.writeHeader("Allow", "GET");
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
    return true;
}

void HttpGate::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    const Reply reply = ErrorReply(404);
    makeResponder(request, socket)
        .write(reply.body, reply.contentType, QHttpServerResponder::StatusCode::NotFound);
}

} // namespace board
