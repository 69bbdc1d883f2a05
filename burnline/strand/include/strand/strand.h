#pragma once
// Strand: one strand program without widgets. It owns the link to the controller, what the controller
// reported, the record keeper, the run control with the manual setpoints and the scheduled start, and
// derives the status board from them. The window TFoAnlagenstatus draws the board and hands the
// operator's input to the commands here.
//
//   Link ──answered/answerMissing/onlineChanged──> Strand ──> ControllerState (status answers)
//     ^   └──ready (idle)──> Strand: clock "T", else RecordKeeper's turn ──> OrderStore (database)
//     ├──── request "D" / its answer or none ──> RecordKeeper
//     └──── send ────────── RunControl (commands) ──uses── Setpoints, ScheduledStart
#include "strand/board.h"
#include "strand/controllerstate.h"
#include "strand/link.h"
#include "strand/orderstore.h"
#include "strand/recordkeeper.h"
#include "strand/runcontrol.h"
#include "strand/schedule.h"
#include "strand/setpoints.h"
#include "strand/settings.h"

#include <QDateTime>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace burnline {

class Strand : public QObject {
    Q_OBJECT
public:
    explicit Strand(QObject* parent = nullptr);
    ~Strand() override;

    // ---- program frame ----
    // Reads the strand identity from `args` and its settings, opens the link. false: there is no strand
    // to run, or another program runs this strand on this machine already; terminateRequested follows
    // once the message has been visible for a while.
    bool create(const QStringList& args);
    // The window is shown: supervision of the link begins.
    void activate();
    // The window closes at this position.
    void close(int left, int top);
    // The data module is created after the window; until then nothing touches the database.
    void attachStore(OrderStore* store);
    // Select text of the strand's order list; the strand is bound as parameter :STRANG.
    static QString OrderListQuery();
    void setTiming(const Timing& timing) { timing_ = timing; }
    // Wall clock of the program (tests may move it).
    void setClock(std::function<QDateTime()> now);

    const QString& ident() const { return ident_; }
    const StrandSettings& settings() const { return settings_; }
    Link& link() { return link_; }
    const ControllerState& controller() const { return controller_; }
    RecordKeeper& records() { return records_; }
    const RecordKeeper& records() const { return records_; }
    RunControl& run() { return run_; }
    const Setpoints& setpoints() const { return setpoints_; }
    const ScheduledStart& schedule() const { return schedule_; }
    // The order shown: the controller's, or the one chosen while the controller holds none.
    const htrb::TAuftragskopf& currentOrder() const;

    // ---- what the window shows, and the operator's input that is no command ----
    const TBoard& board() const { return board_; }
    void freezeTraffic(bool on);
    void setManualValue(int field, double value);
    void setHvTemperature(double value);
    void showErrorPanel(const QString& text);
    void writeStateFile();
    bool clockDue() const { return clockDue_; }

signals:
    void displayChanged(); // anything the window shows may have changed
    void lineLogged(protocol::LogKind kind, const QString& text); // every traffic line, also while frozen
    void terminateRequested();                                    // no strand to run

private:
    // Only one program per strand on a machine: two would take the controller's connection from each
    // other. The lock is named after the strand and the installation.
    bool claimStrand();
    void endWithMessage(const QString& text);
    void logLine(protocol::LogKind kind, const QString& text);
    void onOnline(bool up);
    void onAnswer(const protocol::Frame& frame);
    void onAnswerMissing();
    void onLinkReady();
    void onStatusAnswer(const protocol::Frame& frame);
    void showStatusValues(const protocol::StatusAnswer& s);
    void showValue(const QString& cell, int decimals, bool highlight, double value);
    void showMessage(const QString& text, bool error);
    void onStartStopTick();
    void refresh();
    void deriveOrderDisplay();
    void deriveStateDisplay();
    void deriveControls();
    QDateTime now() const { return now_ ? now_() : QDateTime::currentDateTime(); }

    QString ident_;
    std::unique_ptr<QLockFile> strandLock_;
    StrandSettings settings_;
    Timing timing_;
    std::function<QDateTime()> now_;
    OrderStore* store_ = nullptr;

    Link link_;
    ControllerState controller_;
    RecordKeeper records_;
    Setpoints setpoints_;
    ScheduledStart schedule_;
    RunControl run_;

    bool clockDue_ = false;
    bool clockSetLastTurn_ = false;
    int setpointsKey_ = 0; // the controller's order whose setpoints the manual fields took
    QString shownVersion_;
    QString lastStateCode_ = QStringLiteral("xx");
    bool trafficFrozen_ = false;
    TBoard board_;
    QTimer workTimer_, startStopTimer_, errorTimer_;
    bool closed_ = false;
};

} // namespace burnline
