#pragma once
// A strand installation for tests: a throw-away site, a fresh database with one released order of the
// strand, the simulated controller listening on 127.0.0.1, and the strand program with its data module.
#include <data/dmhtrb.h>
#include <data/shared.h>
#include <fb/db.h>
#include <schema/tempdb.h>
#include <sim/controller.h>
#include <sim/server.h>
#include <strand/dmstore.h>
#include <strand/strand.h>

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>
#include <htrbtest/db.h>
#include <htrbtest/messages.h>
#include <htrbtest/site.h>
#include <memory>
#include <optional>
#include <qzlib/timer.h>

namespace strandtest {

inline const char* const kStrand = "HTRB27_1";
inline constexpr double kSpeed = 20000; // simulated seconds per second

// Messages of the data layer and the start-up, kept instead of shown.
using Messages = htrbtest::RecordingSink;
using htrbtest::Exec;
using htrbtest::Rows;

// Waits (processing events) until `done` holds or the bound passes; the bound only keeps a broken
// run from hanging.
inline bool WaitFor(const std::function<bool()>& done, int boundMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs) return false;
        qz::WaitMs(5);
    }
    return true;
}

struct OrderRow {
    QString messnr = "T-0001";
    QString strang = kStrand;
    QString status = "Freigegeben";
    int hours = 10, firstHours = 2, firstCycleMin = 30, cycleMin = 60;
    double tCase = 125;
    int regelmodus = 0;
    int records = 0; // ANZAHLDATENSAETZE
};

// How the installation starts: the controller's clock offset from the PC's, and whether it listens.
struct SiteOptions {
    QByteArray extraIni = {};
    bool controllerOn = true; // off: its port is reserved but nothing listens until ControllerOn()
    int clockOffsetSecs = 0;  // controller clock ahead of the PC (negative: behind)
    int timeoutMs = 400;      // "Timeout"
    sim::ControllerOptions controller = {};
};

// The program's intervals, shortened so that tests stay fast.
inline burnline::Timing FastTiming() {
    burnline::Timing timing;
    timing.superviseMs = 20;
    timing.reconnectMs = 300;
    timing.followUpMs = 100;
    timing.startStopMs = 100;
    timing.errorPanelMs = 100;
    timing.startErrorMs = 20;
    timing.storeRetryMs = 200;
    return timing;
}

// The simulated controller holds the order with this key, started `hours` of test time ago.
inline void ControllerRuns(sim::Controller& controller, int key, double hours, int totalHours = 10,
                           int cycleMin = 60) {
    htrb::TAuftragskopf o;
    o.AUFTRAGKEY = key;
    o.T_CASE = 125;
    o.U_S_POS = o.U_S_NEG = 1000;
    o.DAUER_GESAMT_STD = totalHours;
    o.DAUER_1_STD = 2;
    o.SPEICHERFREQ_1_MIN = std::min(30, cycleMin);
    o.SPEICHERFREQ_GESAMT_MIN = cycleMin;
    o.RESTLAUFZEIT = totalHours;
    o.P.fill(true);
    o.M.fill(true);
    const QByteArray start = protocol::StartTelegram(o, 30);
    controller.handle(QByteArrayView(start).chopped(1));
    controller.advance(hours * 3600);
}

class StrandSite {
public:
    explicit StrandSite(const SiteOptions& options = {}) {
        sim::ControllerOptions controllerOptions = options.controller;
        controllerOptions.clockStart = QDateTime::currentDateTime().addSecs(options.clockOffsetSecs);
        controllerOptions.clockRate = 1.0 / kSpeed; // the controller clock keeps real time
        if (controllerOptions.version == sim::ControllerOptions{}.version)
            controllerOptions.version = "burnsim 1.0 HTRB27_1";
        controller = std::make_unique<sim::Controller>(controllerOptions);
        server = std::make_unique<sim::Server>(*controller, kSpeed);
        if (options.controllerOn) {
            EXPECT_TRUE(server->listen(0));
            port = server->port();
        } else {
            QTcpServer reserve; // a free port that refuses connections until the controller comes up
            EXPECT_TRUE(reserve.listen(QHostAddress::LocalHost, 0));
            port = reserve.serverPort();
        }

        const QByteArray ini = "[HTRB27_1]\r\nIPAdresse=127.0.0.1\r\nPort=" + QByteArray::number(port) +
                               "\r\nTimeout=" + QByteArray::number(options.timeoutMs) +
                               "\r\nStatusFrequenz=30\r\n[HTRB_DB]\r\nserver name=" + db.path().toUtf8() +
                               "\r\n" + options.extraIni;
        site.writeIni(ini);
        EXPECT_TRUE(site.start().ok);
        htrb::LoadSharedLists(burnline::LoadEventNames);
        conn.attach(db.params());
    }
    void ControllerOn() { EXPECT_TRUE(server->listen(port)); }
    ~StrandSite() {
        stop();
        conn.detach();
    }

    int addOrder(const OrderRow& o = {}) {
        QString positions, flags;
        for (int i = 1; i <= 9; ++i) {
            positions += QStringLiteral(", P%1, M%1").arg(i, 2, 10, QLatin1Char('0'));
            flags += ", 1, 1";
        }
        Exec(conn,
             QStringLiteral(
                 "INSERT INTO AUFTRAEGE (MESSNR, STRANG, STATUS, REGELMODUS, T_CASE, U_AUFDRUCK_POS, "
                 "PROZ_AUFDRUCK_POS, U_AUFDRUCK_NEG, PROZ_AUFDRUCK_NEG, I_MAX_POS, I_MAX_NEG, "
                 "I_SUM_MAX_POS, I_SUM_MAX_NEG, U_GATE, I_GATE_MAX_POS, I_GATE_MAX_NEG, DAUER_GESAMT_STD, "
                 "DAUER_1_STD, SPEICHERFREQ_1_MIN, SPEICHERFREQ_GESAMT_MIN, ANZAHLDATENSAETZE, "
                 "RESTLAUFZEIT, BEDIENER%1) VALUES ('%2', %3, '%4', %5, %6, 1200, 80, 1000, 90, 5, 5, "
                 "40, 40, -15, 1, 1, %7, %8, %9, %10, %11, 0, 'AB'%12)")
                 .arg(positions, o.messnr, o.strang.isEmpty() ? "NULL" : "'" + o.strang + "'", o.status)
                 .arg(o.regelmodus)
                 .arg(o.tCase)
                 .arg(o.hours)
                 .arg(o.firstHours)
                 .arg(o.firstCycleMin)
                 .arg(o.cycleMin)
                 .arg(o.records)
                 .arg(flags));
        return Rows(conn, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = '" + o.messnr + "'")
            .value(0)
            .value(0)
            .toInt();
    }

    // The controller holds the order with this key, started `hours` of test time ago.
    void controllerRuns(int key, double hours, int totalHours = 10, int cycleMin = 60) {
        ControllerRuns(*controller, key, hours, totalHours, cycleMin);
    }

    // Creates the strand program from a command line; false: it ends at once.
    bool create(const QStringList& args = {kStrand}) {
        strand = std::make_unique<burnline::Strand>();
        strand->setTiming(FastTiming());
        return strand->create(args);
    }
    // Starts the strand program: strand, data module, link supervision.
    void start() {
        EXPECT_TRUE(create());
        htrb::SetOrderListQuery(burnline::Strand::OrderListQuery());
        htrb::SetOrderListStrand(strand->ident());
        dm = std::make_unique<htrb::TDMhtrb>();
        dm->DataModuleCreate();
        store = std::make_unique<burnline::DataModuleStore>(*dm);
        strand->attachStore(store.get());
        strand->activate();
    }
    // Ends the program without its close sequence, as when the process is killed.
    void stop() {
        strand.reset();
        store.reset();
        dm.reset();
    }
    bool waitOnline() {
        return WaitFor([this] { return strand->controller().online && strand->board().Uhrzeit != "--:--"; });
    }
    // Telegrams sent by the program, in order.
    void recordTelegrams(QStringList& into) {
        QObject::connect(strand.get(), &burnline::Strand::lineLogged,
                         [&into](protocol::LogKind kind, const QString& text) {
                             if (kind == protocol::LogKind::Sent) into << text;
                         });
    }
    burnline::RunControl& run() { return strand->run(); }
    const burnline::ControllerState& reported() const { return strand->controller(); }
    const htrb::TAuftragskopf& order() const { return strand->records().order(); }
    QVariantList orderRow(int key, const QString& columns = "STATUS, ANZAHLDATENSAETZE") {
        return Rows(conn,
                    QStringLiteral("SELECT %1 FROM AUFTRAEGE WHERE AUFTRAGKEY = %2").arg(columns).arg(key))
            .value(0);
    }
    int storedRecords(int key) {
        return int(htrbtest::Scalar(
            conn, QStringLiteral("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = %1").arg(key)));
    }

    htrbtest::TestSite site{"BURNLINE", {kStrand}};
    Messages messages;
    htrb::schema::TempDatabase db;
    htrb::fb::Connection conn;
    quint16 port = 0;
    std::unique_ptr<sim::Controller> controller;
    std::unique_ptr<sim::Server> server;
    std::unique_ptr<htrb::TDMhtrb> dm;
    std::unique_ptr<burnline::DataModuleStore> store;
    std::unique_ptr<burnline::Strand> strand;
};

// A status answer of an idle simulated controller with fields replaced (field numbers from 1).
inline QByteArray StatusFrame(const QList<std::pair<int, QByteArray>>& changes = {}) {
    sim::Controller controller({});
    QByteArray frame = controller.handle("Z");
    frame.chop(1);
    QList<QByteArray> fields = frame.mid(1).split(',');
    for (const auto& [n, value] : changes)
        fields[n - 1] = value;
    return "Z" + fields.join(',') + "#";
}

// A stand-in controller on 127.0.0.1 that answers as the test scripts it: for a telegram the script
// takes, the script's bytes go out (none: no answer); every other telegram the simulated controller
// answers.
class ScriptedController {
public:
    using Script = std::function<std::optional<QByteArray>(const QByteArray& telegram)>;

    explicit ScriptedController(sim::Controller& fallback) : fallback_(fallback) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                client_ = socket;
                incoming_.clear();
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read(socket); });
                // A record handed out but not acknowledged goes back (a controller that keeps its
                // records until acknowledged).
                QObject::connect(socket, &QTcpSocket::disconnected, [this] { fallback_.linkLost(); });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    void write(const QByteArray& bytes) {
        if (client_) {
            client_->write(bytes);
            client_->flush();
        }
    }
    // Telegrams received, without ";".
    QList<QByteArray> received;
    Script script;

private:
    void read(QTcpSocket* socket) {
        incoming_ += socket->readAll();
        qsizetype end;
        while ((end = incoming_.indexOf(';')) >= 0) {
            const QByteArray telegram = incoming_.left(end);
            incoming_.remove(0, end + 1);
            received << telegram;
            fallback_.acknowledgeRecords(); // the program speaks again: it took what came before
            const std::optional<QByteArray> scripted = script ? script(telegram) : std::nullopt;
            write(scripted ? *scripted : fallback_.handle(telegram));
        }
    }

    sim::Controller& fallback_;
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    QByteArray incoming_;
};

} // namespace strandtest
