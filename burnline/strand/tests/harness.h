#pragma once
// A strand installation for tests: a throw-away site, a fresh database with one released order of the
// strand, the simulated controller listening on 127.0.0.1, and the strand logic with its data module.
#include <data/dmhtrb.h>
#include <data/shared.h>
#include <fb/db.h>
#include <schema/tempdb.h>
#include <sim/controller.h>
#include <sim/server.h>
#include <strand/anlagenstatus.h>
#include <strand/dmstore.h>

#include <QDir>
#include <QTcpServer>
#include <functional>
#include <gtest/gtest.h>
#include <htrbtest/db.h>
#include <htrbtest/messages.h>
#include <htrbtest/site.h>
#include <memory>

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
};

// How the installation starts: the controller's clock offset from the PC's, and whether it listens.
struct SiteOptions {
    QByteArray extraIni = {};
    bool controllerOn = true; // off: its port is reserved but nothing listens until ControllerOn()
    int clockOffsetSecs = 0;  // controller clock ahead of the PC (negative: behind)
};

// The program's intervals, shortened so that tests stay fast.
inline burnline::TLinkTiming FastTiming() {
    burnline::TLinkTiming timing;
    timing.tickMs = 20;
    timing.reconnectMs = 300;
    timing.reopenWaitMs = 20;
    timing.startStopMs = 100;
    timing.errorPanelMs = 100;
    timing.startErrorMs = 20;
    return timing;
}

class StrandSite {
public:
    explicit StrandSite(const SiteOptions& options = {}) {
        sim::ControllerOptions controllerOptions;
        controllerOptions.clockStart = QDateTime::currentDateTime().addSecs(options.clockOffsetSecs);
        controllerOptions.clockRate = 1.0 / kSpeed; // the controller clock keeps real time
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

        const QByteArray ini =
            "[HTRB27_1]\r\nIPAdresse=127.0.0.1\r\nPort=" + QByteArray::number(port) +
            "\r\nTimeout=400\r\nStatusFrequenz=30\r\n[HTRB_DB]\r\nserver name=" + db.path().toUtf8() +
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
                 "40, 40, -15, 1, 1, %7, %8, %9, %10, 0, 0, 'AB'%11)")
                 .arg(positions, o.messnr, o.strang.isEmpty() ? "NULL" : "'" + o.strang + "'", o.status)
                 .arg(o.regelmodus)
                 .arg(o.tCase)
                 .arg(o.hours)
                 .arg(o.firstHours)
                 .arg(o.firstCycleMin)
                 .arg(o.cycleMin)
                 .arg(flags));
        return Rows(conn, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = '" + o.messnr + "'")
            .value(0)
            .value(0)
            .toInt();
    }

    // Creates the strand program's window state from a command line; false: it ends at once.
    bool create(const QStringList& args = {kStrand}) {
        logic = std::make_unique<burnline::TAnlagenstatus>();
        logic->setTiming(FastTiming());
        return logic->FormCreate(args);
    }
    // Starts the strand program: window state, data module, link.
    void start() {
        EXPECT_TRUE(create());
        htrb::SetOrderListQuery(logic->OrderListQuery());
        htrb::SetOrderListStrand(logic->StrandIdent);
        dm = std::make_unique<htrb::TDMhtrb>();
        dm->DataModuleCreate();
        store = std::make_unique<burnline::DataModuleStore>(*dm);
        logic->AttachStore(store.get());
        logic->FormActivate();
    }
    // Ends the program without its close sequence, as when the process is killed.
    void stop() {
        logic.reset();
        store.reset();
        dm.reset();
    }
    bool waitOnline() {
        return WaitFor([this] { return logic->Online && logic->board.Uhrzeit != "--:--"; });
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
    std::unique_ptr<burnline::TAnlagenstatus> logic;
};

} // namespace strandtest
