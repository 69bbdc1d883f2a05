// Catch-up of the strand program: 1,000 records the controller holds, fetched by the program as it
// starts (status requests still in between), against a log-off's plain loop that asks for one record
// after the other and stores each, with nothing else on the link. Both against the same simulated
// controller over 127.0.0.1 and the same embedded database.
#include <data/dmhtrb.h>
#include <data/shared.h>
#include <fb/db.h>
#include <protocol/fields.h>
#include <protocol/frames.h>
#include <protocol/record.h>
#include <protocol/starttelegram.h>
#include <protocol/telegrams.h>
#include <qzlib/dialogs.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <schema/tempdb.h>
#include <sim/controller.h>
#include <sim/server.h>
#include <strand/dmstore.h>
#include <strand/strand.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

using namespace htrb;

namespace {

// The controller holds this many records before the bench starts, and both runs stop once this
// many are stored.
constexpr int kRecords = 1000;
// Written as StatusFrequenz into the INI, so the strand program sends status requests at this
// interval during its catch-up.
constexpr int kStatusFrequenzMs = 1000;
const char* const kStrand = "HTRB27_1";

// Polls done while pumping events in 5 ms slices, so sockets and timers on this thread keep
// working. Returns false once boundMs has passed, ten minutes by default.
bool waitFor(const std::function<bool()>& done, int boundMs = 600000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void exec(fb::Connection& c, const QString& sql) {
    fb::Transaction tx(c);
    fb::Statement st(c);
    st.prepareLiteral(tx, sql);
    st.execute(tx);
    tx.commit();
}

// Inserts the order with literal values, then reads its AUFTRAGKEY back by MESSNR in a read-only
// transaction. The two MESSNR values used in main differ, so the lookup finds the order just
// inserted.
int addOrder(fb::Connection& c, const QString& messnr) {
    exec(c, QStringLiteral(
                "INSERT INTO AUFTRAEGE (MESSNR, STRANG, STATUS, REGELMODUS, T_CASE, DAUER_GESAMT_STD, "
                "DAUER_1_STD, SPEICHERFREQ_1_MIN, SPEICHERFREQ_GESAMT_MIN, ANZAHLDATENSAETZE) "
                "VALUES ('%1', '%2', 'Versuch aktiv', 0, 125, 2000, 1, 1, 1, 0)")
                .arg(messnr, kStrand));
    fb::Transaction tx(c, fb::TxMode::ReadOnly);
    fb::Statement st(c);
    st.prepare(tx, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = '" + messnr + "'");
    st.execute(tx);
    return int(st.asInt(0));
}

// A controller running the order with `key` that holds kRecords records (one a minute) not yet fetched.
struct Controller {
    // The start telegram goes straight into the simulated controller, whose clock is then advanced
    // a minute at a time until it holds kRecords records. Only then does the server listen, on a
    // free port chosen by passing 0.
    explicit Controller(int key) {
        sim::ControllerOptions options;
        options.clockStart = QDateTime::currentDateTime();
        controller = std::make_unique<sim::Controller>(options);
        htrb::TAuftragskopf o;
        o.AUFTRAGKEY = key;
        o.T_CASE = 125;
        o.U_S_POS = o.U_S_NEG = 1000;
        o.DAUER_GESAMT_STD = 2000;
        o.DAUER_1_STD = 1;
        o.SPEICHERFREQ_1_MIN = o.SPEICHERFREQ_GESAMT_MIN = 1;
        o.RESTLAUFZEIT = 2000;
        o.P.fill(true);
        o.M.fill(true);
        controller->handle(QByteArrayView(protocol::StartTelegram(o, 30)).chopped(1));
        while (controller->lastRecordNumber() < kRecords)
            controller->advance(60);
        // Real time: no record comes in while the bench runs.
        server = std::make_unique<sim::Server>(*controller, 1.0);
        server->listen(0);
    }
    std::unique_ptr<sim::Controller> controller;
    std::unique_ptr<sim::Server> server;
};

// The strand program as it starts: from its first record request until every record is stored.
double ours(TDMhtrb& dm, int key, int* statusRequests) {
    Controller c(key);
    // Points the strand's INI section at this controller's server port before the strand is
    // created.
    qz::IniWriteString(kStrand, "Port", QString::number(c.server->port()));
    burnline::DataModuleStore store(dm);
    burnline::Strand strand;
    if (!strand.create({kStrand})) return -1;
    QElapsedTimer t;
    bool fetching = false;
    *statusRequests = 0;
    // Timing starts at the first record request "D;" the strand sends, not at activate(), so
    // connecting and start-up are excluded. Each "Z;" sent after that counts as a status request.
    QObject::connect(&strand, &burnline::Strand::lineLogged,
                     [&](protocol::LogKind kind, const QString& text) {
                         if (kind != protocol::LogKind::Sent) return;
                         if (text == "D;" && !fetching) {
                             fetching = true;
                             t.start();
                         }
                         if (text == "Z;" && fetching) ++*statusRequests;
                     });
    // The store is attached before activate(), so every fetched record goes through the data
    // module.
    strand.attachStore(&store);
    strand.activate();
    // The run is done when the order's record count in the data module reaches kRecords.
    if (!waitFor([&] { return strand.records().order().ANZAHLDATENSAETZE >= kRecords; })) return -1;
    return t.nsecsElapsed() / 1e9;
}

// A log-off's loop: "D;", wait for the answer, store it, next, until the controller has none.
double logOffLoop(TDMhtrb& dm, int key) {
    Controller c(key);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, c.server->port());
    if (!waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000)) return -1;
    TAuftragskopf order;
    if (!dm.ReadOrder(key, order).ok()) return -1;
    protocol::FrameBuffer buffer;
    QElapsedTimer t;
    t.start();
    // The counter grows only when StoreRecord reports Stored, so a record with any other status
    // costs a further request.
    for (int stored = 0; stored < kRecords;) {
        socket.write(protocol::RecordRequest());
        // The frame buffer is told to expect a D answer before each request.
        buffer.setAwaitedLetter('D');
        QList<protocol::Frame> frames;
        if (!waitFor(
                [&] {
                    buffer.append(socket.readAll());
                    frames += buffer.takeFrames();
                    return !frames.isEmpty();
                },
                10000))
            return -1;
        // An error frame ends the loop, since it means the controller has no record left.
        if (frames.front().isError()) break;
        // Only the first frame received is decoded; any further frames in frames are ignored.
        const auto answer = protocol::DecodeCompleteRecordAnswer(frames.front().fields);
        if (!answer) return -1;
        if (dm.StoreRecord(protocol::ToMessdaten(*answer, order, burnline::Names()), order, false).status ==
            StoreStatus::Stored)
            ++stored;
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir site;
    // Answers every dialog at once, Ignore for abort/ignore and Ok otherwise, so no dialog blocks
    // the bench.
    qz::SetDialogAnswerer([](const qz::DialogRequest& r) {
        return qz::DialogResult{
            r.kind == qz::DialogKind::AbortIgnore ? qz::DialogAnswer::Ignore : qz::DialogAnswer::Ok, {}};
    });
    const QString root = QDir(site.path()).filePath("site");
    QDir().mkpath(root + "/Config");
    try {
        schema::TempDatabase db;
        QFile ini(root + "/Config/KALMERON.INI");
        ini.open(QIODevice::WriteOnly);
        // The INI gives the strand section its address, timeout and StatusFrequenz, and gives
        // HTRB_DB the temporary database's path, with CRLF line ends.
        ini.write(QStringLiteral("[%1]\r\nIPAdresse=127.0.0.1\r\nTimeout=2000\r\nStatusFrequenz=%2\r\n"
                                 "[HTRB_DB]\r\nserver name=%3\r\n")
                      .arg(kStrand)
                      .arg(kStatusFrequenzMs)
                      .arg(db.path())
                      .toUtf8());
        ini.close();
        qz::StartupOptions o;
        o.executablePath = root + "/BENCHLINE";
        o.currentDirectory = root;
        o.singleInstance = false;
        // Startup runs only after the INI is written, and before the shared lists and data module
        // are set up.
        if (!qz::QZStartup(o).ok) return 1;
        LoadSharedLists(burnline::LoadEventNames);
        SetOrderListQuery(burnline::Strand::OrderListQuery());
        SetOrderListStrand(kStrand);
        fb::Connection conn;
        conn.attach(db.params());
        const int oursKey = addOrder(conn, "BENCH-CATCHUP");
        const int refKey = addOrder(conn, "BENCH-LOGOFF");
        // The setup connection is detached before the data module opens the database.
        conn.detach();

        TDMhtrb dm;
        dm.DataModuleCreate();
        // The log-off loop runs first. Each run has its own order and its own Controller, so the
        // two runs share only the database.
        const double reference = logOffLoop(dm, refKey);
        int statusRequests = 0;
        const double took = ours(dm, oursKey, &statusRequests);
        // A -1 from either run (a timeout, failed connect, failed read or failed decode) ends the
        // bench here.
        if (took <= 0 || reference <= 0) {
            std::fprintf(stderr, "bench_burnline: a run did not finish\n");
            return 1;
        }
        std::printf("catch-up of %d records: ours %.3f s, log-off loop %.3f s, ratio %.2f\n", kRecords, took,
                    reference, took / reference);
        // A value of reference / took above 1 means the catch-up stored records faster than the
        // plain loop.
        std::printf("catch-up of %d records: %.0f records/s (log-off loop %.0f records/s, %.2fx of it), "
                    "%d status requests meanwhile (StatusFrequenz %d ms)\n",
                    kRecords, kRecords / took, kRecords / reference, reference / took, statusRequests,
                    kStatusFrequenzMs);
        dm.Close();
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_burnline: %s\n", qPrintable(e.serverText()));
        return 1;
    }
    qz::QZShutdown();
    return 0;
}
