// The HTTP gate over real TCP on 127.0.0.1: what it answers, and its caps.
#include "httpclient.h"

#include <boardserver/httpgate.h>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace board;
using namespace boardtest;

namespace {

struct Gate {
    explicit Gate(GateOptions options = {}) : gate(options) {
        gate.route("/hallo", [](const QString&) { return Reply{200, "text/plain", "hallo"}; });
        gate.route(
            "/teile/",
            [](const QString& rest) {
                return Reply{200, "text/plain", rest.toUtf8()};
            },
            true);
        gate.route("/kaputt", [](const QString&) -> Reply {
            throw std::runtime_error("/geheim/HTRB_519.fdb: password masterkey refused");
        });
        EXPECT_TRUE(gate.start());
    }
    HttpGate gate;
};

} // namespace

TEST(HttpGate, AnswersGetOnItsPathsAndAGermanPageOtherwise) {
    Gate g;
    struct Case {
        QByteArray request;
        int status;
        QByteArray body; // contained in the answer's body
    };
    const Case cases[] = {
        {"GET /hallo HTTP/1.1\r\nHost: x\r\n\r\n", 200, "hallo"},
        {"GET /hallo?x=1 HTTP/1.1\r\nHost: x\r\n\r\n", 200, "hallo"},
        {"GET /teile/T%2D0001%20A HTTP/1.1\r\nHost: x\r\n\r\n", 200, "T-0001 A"},
        {"GET /teile/ HTTP/1.1\r\nHost: x\r\n\r\n", 404, "Seite nicht gefunden"},
        {"GET /nichts HTTP/1.1\r\nHost: x\r\n\r\n", 404, "Seite nicht gefunden"},
        {"GET /hallo/ HTTP/1.1\r\nHost: x\r\n\r\n", 404, "Seite nicht gefunden"},
        {"GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 404, "Seite nicht gefunden"},
        {"POST /hallo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", 405,
         "Nur Lesen (GET) ist erlaubt"},
        {"DELETE /hallo HTTP/1.1\r\nHost: x\r\n\r\n", 405, "Nur Lesen"},
        {"PUT /teile/x HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405, "Nur Lesen"},
    };
    for (const Case& c : cases) {
        const HttpAnswer a = Exchange(g.gate.port(), c.request);
        EXPECT_EQ(a.status, c.status) << c.request.toStdString();
        EXPECT_TRUE(a.body.contains(c.body)) << c.request.toStdString() << a.body.toStdString();
        EXPECT_EQ(a.header("Cache-Control"), "no-store") << c.request.toStdString();
        if (c.status == 405) {
            EXPECT_EQ(a.header("Allow"), "GET");
        }
    }
}

// A handler that fails answers 500 with a German page: its text (paths, passwords) stays in the log.
TEST(HttpGate, AFailingHandlerAnswers500WithoutItsDetails) {
    Gate g;
    const HttpAnswer a = Get(g.gate.port(), "/kaputt");
    EXPECT_EQ(a.status, 500);
    EXPECT_TRUE(a.body.contains("Interner Fehler"));
    for (const char* secret : {"geheim", "fdb", "masterkey", "password", "runtime_error"})
        EXPECT_FALSE(a.body.contains(secret) || a.head.contains(secret)) << secret;
    EXPECT_EQ(Get(g.gate.port(), "/hallo").status, 200); // and the server carries on
}

TEST(HttpGate, ListensOnLoopbackUnlessAnAddressIsNamed) {
    EXPECT_EQ(GateOptions{}.address, QHostAddress(QHostAddress::LocalHost));
}

// At the cap a further connection is answered 503 and closed; one that ends makes room again.
TEST(HttpGate, ConnectionsBeyondTheCapAreTurnedAway) {
    Gate g({.maxConnections = 2});
    const quint16 port = g.gate.port();
    const auto [first, second] = WhileServing<std::pair<HttpAnswer, HttpAnswer>>([port] {
        QTcpSocket held[2];
        for (QTcpSocket& s : held) {
            s.connectToHost(QHostAddress::LocalHost, port);
            s.waitForConnected(10000);
        }
        QTcpSocket third;
        third.connectToHost(QHostAddress::LocalHost, port);
        third.waitForConnected(10000);
        third.write("GET /hallo HTTP/1.1\r\nHost: x\r\n\r\n");
        HttpAnswer turnedAway = ReadAnswer(third);
        turnedAway.closedByServer =
            third.state() != QAbstractSocket::ConnectedState || third.waitForDisconnected(10000);
        // One held connection asks and gets its answer: admitted connections are served.
        held[0].write("GET /hallo HTTP/1.1\r\nHost: x\r\n\r\n");
        return std::pair{turnedAway, ReadAnswer(held[0])};
    });
    EXPECT_EQ(first.status, 503);
    EXPECT_TRUE(first.body.contains("Zu viele Verbindungen"));
    EXPECT_TRUE(first.closedByServer);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(g.gate.refusedConnections(), 1);
    // Both held connections are gone now: a new one is served.
    ASSERT_TRUE(WhileServing<bool>([&g] {
        for (int i = 0; i < 2000 && g.gate.openConnections() > 0; ++i)
            QThread::msleep(5);
        return true;
    }));
    EXPECT_EQ(Get(port, "/hallo").status, 200);
}

// A request larger than the cap is answered 413 and the connection closed, before the server keeps it.
TEST(HttpGate, ARequestBeyondTheSizeCapIsRefused) {
    Gate g({.maxRequestBytes = 2048});
    const QByteArray big = "GET /hallo HTTP/1.1\r\nHost: x\r\nX-Fill: " + QByteArray(8000, 'a') + "\r\n\r\n";
    const HttpAnswer refused = Exchange(g.gate.port(), big);
    EXPECT_TRUE(refused.status == 413 || refused.status == 0) << refused.status; // 0: cut before it was read
    EXPECT_NE(refused.status, 200);
    EXPECT_EQ(g.gate.oversizedRequests(), 1);
    // Requests below the cap, also several on one connection, are served.
    const QByteArray small =
        "GET /hallo HTTP/1.1\r\nHost: x\r\nX-Fill: " + QByteArray(1500, 'a') + "\r\n\r\n";
    const quint16 port = g.gate.port();
    const auto answers = WhileServing<QList<int>>([port, small] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        s.waitForConnected(10000);
        QList<int> statuses;
        for (int i = 0; i < 3; ++i) {
            s.write(small);
            statuses << ReadAnswer(s).status;
        }
        return statuses;
    });
    EXPECT_EQ(answers, QList<int>({200, 200, 200}));
}

TEST(HttpGate, AQuietConnectionIsClosed) {
    Gate g({.idleMs = 100});
    const quint16 port = g.gate.port();
    const bool closed = WhileServing<bool>([port] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        s.waitForConnected(10000);
        return s.waitForDisconnected(20000);
    });
    EXPECT_TRUE(closed);
}
