// The board under load: 50 clients ask /api/strands over keep-alive connections while three strands
// write their live rows and store records, against a static file served by the same server. And what
// publishing costs record storage: records stored with a live-row write after every one (far more often
// than the strand program's five seconds) against records stored alone.
#include <boardserver/boardsite.h>
#include <live/livestate.h>
#include <schema/tempdb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

using namespace htrb;

namespace {

// Fifty client threads, each route measured for three seconds; the gate is sized to twice kClients
// connections.
constexpr int kClients = 50;
constexpr int kSeconds = 3;
const char* const kStrands[] = {"STRANG1", "STRANG2", "STRANG3"};

// One strand's live row as JSON: nine positions with fixed text values, and n set into order,
// orderKey and records, so n = 2 gives order T-2 with 20 records.
QJsonObject StrandRow(int n) {
    QJsonArray positions;
    for (int p = 1; p <= 9; ++p)
        positions.append(QJsonObject{{"position", p},
                                     {"tc", "125,3"},
                                     {"tjPos", "131,0"},
                                     {"tjNeg", "130,8"},
                                     {"iDrm", "0,0123"},
                                     {"iRrm", "0,0211"},
                                     {"igPos", "0,01"},
                                     {"igNeg", "0,01"},
                                     {"off", false}});
    return {{"online", true},
            {"state", "AKTIV"},
            {"stateColor", "#00ff00"},
            {"fault", ""},
            {"order", QStringLiteral("T-%1").arg(n)},
            {"orderKey", n},
            {"records", n * 10},
            {"hoursTotal", 1000},
            {"hoursRun", 10},
            {"remainingHours", 990},
            {"positions", positions}};
}

// Inserts one record per call in its own transaction and commits at once, so each insert pays a
// full commit.
void Insert(fb::Connection& c, int key, int number) {
    fb::Transaction tx(c);
    fb::Statement st(c);
    st.prepare(tx, "INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, ZEIT_STD, ZEITPUNKT, I_DRM_01, I_RRM_01) "
                   "VALUES (?, ?, ?, CURRENT_TIMESTAMP, 0.01, 0.02)");
    st.setInt(0, key);
    st.setInt(1, number);
    st.setDouble(2, number);
    st.execute(tx);
    tx.commit();
}

struct Load {
    double perSecond = 0, p99Ms = 0;
};

// kClients clients for kSeconds, each on one keep-alive connection, while this thread serves.
Load Hammer(quint16 port, const QByteArray& path) {
    // Shared by reference with every client lambda. Each client checks it only before a request,
    // so a request in flight still completes after stop is set.
    std::atomic<bool> stop = false;
    std::vector<std::future<std::vector<double>>> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::async(std::launch::async, [&] {
            std::vector<double> ms;
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (!s.waitForConnected(10000)) return ms;
            const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            QElapsedTimer t;
            while (!stop) {
                t.start();
                s.write(request);
                QByteArray data;
                qsizetype need = -1;
                // Reads until one whole response is in, where need = header end + 4 +
                // Content-Length. Headers ending at offset 100 with Content-Length: 500 give 604
                // bytes. The 16 is the length of "Content-Length: ".
                while (need < 0 || data.size() < need) {
                    // A 10 s read stall ends this client, keeping the timings it has measured so
                    // far.
                    if (!s.waitForReadyRead(10000)) return ms;
                    data += s.readAll();
                    const qsizetype end = data.indexOf("\r\n\r\n");
                    const qsizetype at = data.indexOf("Content-Length: ");
                    if (need < 0 && end >= 0 && at >= 0)
                        need = end + 4 + data.mid(at + 16, data.indexOf('\r', at) - at - 16).toLongLong();
                }
                ms.push_back(t.nsecsElapsed() / 1e6);
            }
            return ms;
        }));
    QElapsedTimer run;
    run.start();
    // The gate serves on this thread, so this thread keeps processing events while the clients
    // run, and again while waiting for each future below.
    while (run.elapsed() < kSeconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    std::vector<double> all;
    for (auto& c : clients) {
        while (c.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const std::vector<double> ms = c.get();
        all.insert(all.end(), ms.begin(), ms.end());
    }
    std::sort(all.begin(), all.end());
    Load load;
    // Throughput is all answered requests from all clients, divided by kSeconds.
    load.perSecond = all.size() / double(kSeconds);
    // The p99 is taken by index into the sorted latencies: 1,000 samples give index min(999, 990)
    // = 990, and no samples give 0.
    load.p99Ms = all.empty() ? 0 : all[std::min(all.size() - 1, size_t(all.size() * 0.99))];
    return load;
}

// Stores `records` records; publishEveryMs < 0: no live row, 0: a live row after every record, else a
// live row whenever that much time has passed (as the strand program's timer does).
double StoreSeconds(fb::Connection& c, int key, int records, int publishEveryMs) {
    QElapsedTimer t, sincePublished;
    t.start();
    sincePublished.start();
    for (int n = 1; n <= records; ++n) {
        Insert(c, key, n);
        // With a negative publishEveryMs this always skips. With 0 it never skips, since elapsed()
        // is never below 0. With 5000 a live row is written only once 5 s have passed since the
        // last one, and then the clock restarts.
        if (publishEveryMs < 0 || sincePublished.elapsed() < publishEveryMs) continue;
        live::WriteLiveRow(c, "STRANG9", StrandRow(9));
        sincePublished.start();
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    schema::TempDatabase db;
    fb::Connection c;
    c.attach(db.params());
    for (int i = 0; i < 3; ++i)
        live::WriteLiveRow(c, kStrands[i], StrandRow(i + 1));

    // The model reaches the main connection through a callback. It is refreshed once here, before
    // the static copy is written, so the file holds the strands JSON the route serves at that
    // moment.
    board::BoardModel model([&c]() -> fb::Connection& { return c; });
    model.refresh();
    // This leaves room for every client's keep-alive connection on both routes.
    board::HttpGate gate(board::GateOptions{.maxConnections = 2 * kClients});
    board::AddBoardRoutes(gate, model);
    QTemporaryDir dir;
    const QString file = dir.filePath("strands.json");
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(model.strands()).toJson(QJsonDocument::Compact));
    }
    // The static route rereads the file on each request, giving the cost of a reply without any
    // database work.
    gate.route("/static.json", [&file](const QString&) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return board::Reply{200, "application/json", f.readAll()};
    });
    if (!gate.start()) return 1;
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] { model.refresh(); });
    // The model refreshes every 2 s, but the timer fires only while Hammer is pumping events.
    refresh.start(2000);

    // Three strands: each writes its live row and stores a record, over and over.
    std::atomic<bool> stop = false;
    std::vector<std::thread> strands;
    for (int i = 0; i < 3; ++i)
        strands.emplace_back([&, i] {
            // Each strand thread attaches its own connection rather than sharing c, which the main
            // thread uses for model refreshes.
            fb::Connection own;
            own.attach(db.params());
            for (int n = 1; !stop; ++n) {
                Insert(own, 100 + i, n);
                live::WriteLiveRow(own, kStrands[i], StrandRow(i + 1));
                QThread::msleep(20);
            }
        });
    // The two loads run one after the other while the strands keep writing. The "ms per request"
    // printed below is 1000 divided by total throughput, an aggregate figure rather than a
    // per-client latency.
    const Load board = Hammer(gate.port(), "/api/strands");
    const Load fromFile = Hammer(gate.port(), "/static.json");
    stop = true;
    for (std::thread& t : strands)
        t.join();
    std::printf("board /api/strands, %d clients, 3 strands storing: ours %.2f ms per request (%.0f req/s, "
                "p99 %.1f ms), "
                "static file %.2f ms per request (%.0f req/s, p99 %.1f ms), ratio %.2f\n",
                kClients, 1000.0 / board.perSecond, board.perSecond, board.p99Ms, 1000.0 / fromFile.perSecond,
                fromFile.perSecond, fromFile.p99Ms, fromFile.perSecond / board.perSecond);

    constexpr int kRecords = 300;
    // The warm-up result is discarded. Each run stores under its own AUFTRAGKEY, so the record
    // numbers 1 to 300 of different runs stay apart.
    StoreSeconds(c, 1, 50, -1); // warm up
    const double alone = StoreSeconds(c, 2, kRecords, -1);
    // With 5000 ms, a live row is written only if this run lasts longer than 5 s.
    const double timed = StoreSeconds(c, 3, kRecords, 5000);
    const double always = StoreSeconds(c, 4, kRecords, 0);
    std::printf(
        "record storage while publishing every 5 s: ours %.3f s, without publishing %.3f s, ratio %.2f "
        "(%d records)\n",
        timed, alone, timed / alone, kRecords);
    std::printf("record storage with a live row after every record: ours %.3f s, without publishing %.3f s, "
                "ratio %.2f (%d records)\n",
                always, alone, always / alone, kRecords);
    return 0;
}
