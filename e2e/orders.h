#pragma once
// The orders of the end-to-end tests: one per strand, already running, all positions fitted, the same in
// the simulated controller and in the database.
#include <QString>
#include <htrbtest/db.h>
#include <protocol/starttelegram.h>
#include <records/auftragskopf.h>
#include <sim/controller.h>

namespace e2e {

inline QString Strand(int key) {
    return QStringLiteral("STRANG%1").arg(key);
}

// Duration and storage cycles of an order.
struct OrderShape {
    int totalHours;
    int firstHours;
    int firstCycleMin;
    int cycleMin;
};

inline htrb::TAuftragskopf RunningOrder(int key, const OrderShape& s) {
    htrb::TAuftragskopf o;
    o.AUFTRAGKEY = key;
    o.T_CASE = 125;
    o.U_S_POS = o.U_S_NEG = 1200;
    o.I_MAX_POS = o.I_MAX_NEG = 5;
    o.I_SUM_MAX_POS = o.I_SUM_MAX_NEG = 40;
    o.U_GATE = -15;
    o.I_GATE_MAX_POS = o.I_GATE_MAX_NEG = 1;
    o.DAUER_GESAMT_STD = s.totalHours;
    o.DAUER_1_STD = s.firstHours;
    o.SPEICHERFREQ_1_MIN = s.firstCycleMin;
    o.SPEICHERFREQ_GESAMT_MIN = s.cycleMin;
    o.RESTLAUFZEIT = o.DAUER_GESAMT_STD;
    o.P.fill(true);
    o.M.fill(true);
    return o;
}

inline void InsertRunningOrder(htrb::fb::Connection& c, int key, const OrderShape& s) {
    QString positions, flags;
    for (int i = 1; i <= 9; ++i) {
        positions += QStringLiteral(", P%1, M%1").arg(i, 2, 10, QLatin1Char('0'));
        flags += ", 1, 1";
    }
    htrbtest::Exec(
        c, QStringLiteral("INSERT INTO AUFTRAEGE (AUFTRAGKEY, MESSNR, STRANG, STATUS, T_CASE, U_S_POS, "
                          "U_S_NEG, DAUER_GESAMT_STD, DAUER_1_STD, SPEICHERFREQ_1_MIN, "
                          "SPEICHERFREQ_GESAMT_MIN, RESTLAUFZEIT, ANZAHLDATENSAETZE%1) VALUES (%2, "
                          "'E2E-%2', '%3', 'Versuch aktiv', 125, 1200, 1200, %4, %5, %6, %7, %4, 0%8)")
               .arg(positions)
               .arg(key)
               .arg(Strand(key))
               .arg(s.totalHours)
               .arg(s.firstHours)
               .arg(s.firstCycleMin)
               .arg(s.cycleMin)
               .arg(flags));
}

// A simulated controller of a strand whose sped-up run keeps its clock at real time.
inline sim::ControllerOptions ControllerAtRealTime(int key, double speed) {
    sim::ControllerOptions o;
    o.clockStart = QDateTime::currentDateTime();
    o.clockRate = 1.0 / speed;
    o.version = "burnsim 1.0 " + Strand(key).toLatin1();
    o.limitEventEveryHours = 0;
    return o;
}

// The controller runs the strand's order, as when the operator started it before.
inline void StartRunningOrder(sim::Controller& controller, int key, const OrderShape& s) {
    const QByteArray start = protocol::StartTelegram(RunningOrder(key, s), 30);
    controller.handle(QByteArrayView(start).chopped(1));
}

} // namespace e2e
