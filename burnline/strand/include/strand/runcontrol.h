#pragma once
// RunControl: the operator's commands to the controller, named by what they do. Each command checks
// its own preconditions against what the controller reported and what the database holds now, says in
// German why it refuses, and otherwise hands its telegrams to the link. The order selection and the
// scheduled start belong here too.
#include "strand/controllerstate.h"
#include "strand/orderstore.h"
#include "strand/recordkeeper.h"
#include "strand/schedule.h"
#include "strand/setpoints.h"

#include <protocol/telegrams.h>
#include <protocol/vocabulary.h>

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <functional>
#include <records/auftragskopf.h>

namespace burnline {

class Link;

class RunControl : public QObject {
    Q_OBJECT
public:
    RunControl(Link& link, const ControllerState& controller, RecordKeeper& records, Setpoints& setpoints,
               ScheduledStart& schedule, QObject* parent = nullptr);

    void setStrand(const QString& ident, const protocol::SendConfigValues& config) {
        strand_ = ident;
        config_ = config;
    }
    void attachStore(OrderStore* store);
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    // ---- the order selection, while the controller holds no order ----
    // Re-reads the strand's order list, so that orders released meanwhile appear.
    void refreshOrderList();
    // Takes an order of the list as the one to start: only a released order of this strand.
    void select(const QString& messnr);
    const QString& selection() const { return selection_; }
    const htrb::TAuftragskopf& selected() const { return selected_; }
    const QStringList& orderList() const { return orderList_; }

    // ---- commands ----
    // Loads the selected order into the controller and starts it, at once or at the scheduled time.
    void start();
    void continueRun();
    void stopNow();
    void stopAfterSwitchOffCriteria();
    // Fetches every record the controller still holds, then clears the controller.
    void logOff();
    // Clears the controller without fetching its records.
    void clearController();
    // Switches the HV mode on or off.
    void toggleHvMode();
    // Sends the manual setpoints.
    void applySetpoints();
    // Option "Start" of the scheduled start.
    void enableSchedule(bool on);
    // Date and time of the scheduled start; refused while a start is armed.
    void setScheduleTime(const QDate& date, const QTime& time);
    bool loggingOff() const { return loggingOff_; }

    // ---- progress, from the controller's answers ----
    void onStatus();
    void onCleared(); // "M" answered
    void onLinkDown();
    // Every 10 s: the armed start blinks and goes when its time has come.
    void onScheduleTick();

signals:
    void refused(const QString& text); // error panel
    void alarm(const QString& text);   // message window: needs the operator's attention
    void note(protocol::LogKind kind, const QString& text);
    void changed();
    // A command went to the controller (or a scheduled start was armed or disarmed): for the trail.
    void commanded(const QString& command, const QString& messnr);

private:
    bool online() const { return controller_.online; }
    QDateTime now() const { return now_ ? now_() : QDateTime::currentDateTime(); }
    // The test number shown in the order information.
    QString shownNumber() const;
    // Reads the order as the database holds it now; "" when this strand may start it, else why not.
    QString readStartable(const QString& messnr, htrb::TAuftragskopf& order) const;
    void clearSelection();
    bool refuseWhileOrderHeld();
    void sendConfig();
    void endLogOff(const QString& refusal);
    void checkLogOffDone();

    Link& link_;
    const ControllerState& controller_;
    RecordKeeper& records_;
    Setpoints& setpoints_;
    ScheduledStart& schedule_;
    OrderStore* store_ = nullptr;
    QString strand_;
    protocol::SendConfigValues config_;
    std::function<QDateTime()> now_;

    QStringList orderList_;
    QString selection_;
    htrb::TAuftragskopf selected_;
    bool loggingOff_ = false;
    bool logOffConfirming_ = false; // caught up; a fresh status answer decides
};

} // namespace burnline
