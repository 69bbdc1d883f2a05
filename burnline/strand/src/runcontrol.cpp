/*
 * Turns operator commands into telegrams for the controller link: select, start, continue, stop,
 * log off, HV mode, manual setpoints and the scheduled start. Each command is checked first
 * against the controller's reported state, the order the RecordKeeper resolved and the database.
 * Log-off runs in steps: logOff sets loggingOff_, checkLogOffDone waits until the stored records
 * reach the controller's count and then asks for a poll, and onStatus writes the finished order
 * before it sends LogOff. A fetchEnded signal or a link loss abandons the log-off. A scheduled
 * start holds the start telegram in the schedule until onScheduleTick finds it due.
 */
#include "strand/runcontrol.h"

#include "strand/link.h"

#include <data/dmhtrb.h>
#include <data/shared.h>
#include <protocol/starttelegram.h>
#include <records/datetime.h>

namespace burnline {

using protocol::OrderState;

namespace {
// The manual values and the HV mode wait until an order in these states is ended.
bool blocksManualOperation(OrderState s) {
    // refuseWhileOrderHeld uses this to block manual setpoints and the HV mode.
    return s == OrderState::Running || s == OrderState::AfterRun || s == OrderState::StoppedByPlant ||
           s == OrderState::StoppedByUser;
}
// An order in these states cannot be continued.
bool cannotContinue(OrderState s) {
    // continueRun refuses any order in these states.
    return s == OrderState::Created || s == OrderState::Running || s == OrderState::AfterRun ||
           s == OrderState::Finished;
}
// Both texts carry <BR> because they are shown as operator messages.
const char* const kLogOffIncomplete = "Datensätze nicht vollständig übernommen<BR>Auftrag nicht abgemeldet";
const char* const kNotLoggedOff = "<BR>Auftrag nicht abgemeldet";
} // namespace

RunControl::RunControl(Link& link, const ControllerState& controller, RecordKeeper& records,
                       Setpoints& setpoints, ScheduledStart& schedule, QObject* parent)
    : QObject(parent), link_(link), controller_(controller), records_(records), setpoints_(setpoints),
      schedule_(schedule) {
    // If fetching stops on an error answer or a database outage, the records cannot all be stored.
    // The log-off is then abandoned instead of clearing the controller.
    connect(&records_, &RecordKeeper::fetchEnded, this, [this] {
        if (loggingOff_) endLogOff(QString::fromUtf8(kLogOffIncomplete));
    });
    // Each stored record may complete the catch-up that the log-off waits for.
    connect(&records_, &RecordKeeper::recordTaken, this, [this] {
        if (loggingOff_) checkLogOffDone();
    });
}

void RunControl::attachStore(OrderStore* store) {
    store_ = store;
    refreshOrderList();
}

void RunControl::refreshOrderList() {
    if (!store_) return;
    orderList_ = store_->ReopenOrderList();
    emit changed();
}

QString RunControl::shownNumber() const {
    return controller_.holdsOrder() ? records_.order().MESSNR : selected_.MESSNR;
}

QString RunControl::readStartable(const QString& messnr, htrb::TAuftragskopf& order) const {
    // Callers make sure store_ is set. A strand name left empty counts as this strand. A missing
    // order, or a released order of another strand, gets "not for this strand". Any other order
    // that is not released and for this strand gets "not released or already in work".
    const htrb::DbResult read = store_->ReadOrderByNumber(messnr, order);
    if (read.status == htrb::DbStatus::Unavailable || read.status == htrb::DbStatus::Failed)
        return QStringLiteral("Datenbank nicht erreichbar:<BR>Auftrag kann nicht geprüft werden");
    const bool found = read.ok();
    const QString strand = found ? order.STRANG.trimmed() : QString();
    const bool otherStrand =
        !found || (!strand.isEmpty() && strand.compare(strand_, Qt::CaseInsensitive) != 0);
    const bool released = found && order.Status == OrderState::Released;
    if (otherStrand && (!found || released)) return "Auftrags ist nicht für " + strand_ + " vorgesehen";
    if (otherStrand || !released) return QStringLiteral("Auftrag nicht freigeben oder schon in Arbeit ");
    return {};
}

void RunControl::clearSelection() {
    selection_.clear();
    selected_ = {};
    if (schedule_.enabled()) enableSchedule(false);
    emit changed();
}

void RunControl::select(const QString& messnr) {
    // No other order can be chosen while the controller holds one.
    if (controller_.orderKey != 0) return;
    if (messnr.trimmed().isEmpty() || !store_) {
        clearSelection();
        return;
    }
    htrb::TAuftragskopf order;
    const QString refusal = readStartable(messnr, order);
    if (!refusal.isEmpty()) {
        emit refused(refusal);
        clearSelection();
        return;
    }
    selection_ = messnr;
    selected_ = order;
    htrb::ComputeHeaderVoltages(selected_);
    setpoints_.takeFromOrder(selected_);
    setpoints_.save(strand_);
    // A planned date of zero means today. The time always starts at the current time.
    const QDate planned = selected_.DATUM > 0 ? htrb::NumberToDateTime(selected_.DATUM).date() : now().date();
    schedule_.setTime(planned, now().time());
    emit changed();
}

void RunControl::sendConfig() {
    protocol::SendConfigValues values = config_;
    // The rest temperature always comes from the shared settings, not from config_.
    values.Ruhetemp = htrb::Shared().RestTemperature;
    link_.send(protocol::SendConfig(values));
}

void RunControl::start() {
    // The selector shows the controller's order while it holds one (also one this program did not choose,
    // e.g. after a restart): a start then says why it cannot go instead of doing nothing.
    const QString number = controller_.orderKey != 0 ? records_.order().MESSNR : selection_;
    // While the controller holds an order, its number is used, even one this program did not
    // choose.
    if (!online() || number.trimmed().isEmpty() || !store_) return;
    if (schedule_.enabled() && !schedule_.plausible(now())) {
        emit refused(QStringLiteral("unplausibler Startzeitpunkt!"));
        enableSchedule(false);
        return;
    }
    // This relies on the order of the enum: PreRun and every later state count as busy.
    if (int(controller_.order) >= int(OrderState::PreRun)) {
        emit refused("Auftrag " + shownNumber() + " noch in Bearbeitung!");
        return;
    }
    // What the database says now decides, not what was read when the order was chosen: a finished or
    // meanwhile moved order is not started again.
    htrb::TAuftragskopf order;
    const QString refusal = readStartable(number, order);
    if (!refusal.isEmpty()) {
        emit refused(refusal);
        clearSelection();
        return;
    }
    htrb::ComputeHeaderVoltages(order);
    // An order without records is fresh, so its remaining runtime is its full duration.
    if (order.ANZAHLDATENSAETZE == 0) order.RESTLAUFZEIT = order.DAUER_GESAMT_STD; // a fresh order
    const std::optional<double> setpoint = protocol::OrderSetpoint(order);
    if (!setpoint) {
        emit refused(
            QStringLiteral("Regelmodus %1 unbekannt:<BR>keine Solltemperatur").arg(order.REGELMODUS));
        return;
    }
    // The check runs on the scaled value, so a setpoint that becomes zero or less there is refused
    // too.
    if (protocol::Scaled(*setpoint, 10) <= 0) {
        emit refused(QStringLiteral("Solltemperatur muss > 0 sein"));
        return;
    }
    selected_ = order;
    sendConfig();
    const QByteArray telegram = protocol::StartTelegram(order, htrb::Shared().RestTemperature);
    // When armed, the schedule holds the telegram and onScheduleTick sends it later. The config
    // has already gone out now.
    if (schedule_.enabled()) {
        schedule_.arm(telegram, order.MESSNR);
        emit note(protocol::LogKind::Schedule, QStringLiteral("Autostart aktiviert"));
        emit commanded(QStringLiteral("Autostart aktiviert"), order.MESSNR);
    } else {
        link_.send(telegram);
        emit commanded(QStringLiteral("Laden und Starten"), order.MESSNR);
    }
    setpoints_.takeFromOrder(order);
    setpoints_.save(strand_);
    emit changed();
}

void RunControl::continueRun() {
    if (!online()) return;
    // Key 0 means the controller holds no order to continue.
    if (controller_.orderKey == 0 || cannotContinue(controller_.order)) {
        emit refused("Auftrag " + shownNumber() + " noch in Bearbeitung");
        return;
    }
    // The setpoints follow the order only once the RecordKeeper has resolved it.
    if (records_.hasOrder()) {
        setpoints_.takeFromOrder(records_.order());
        setpoints_.save(strand_);
    }
    link_.send(protocol::Continue());
    emit commanded(QStringLiteral("Weiter"), shownNumber());
    emit changed();
}

void RunControl::stopNow() {
    if (!online()) return;
    link_.send(protocol::Stop());
    emit commanded(QStringLiteral("Stopp"), shownNumber());
    sendConfig();
}

void RunControl::stopAfterSwitchOffCriteria() {
    if (!online()) return;
    link_.send(protocol::StopBySwitchOffCriteria());
    emit commanded(QStringLiteral("Stopp nach Abschaltkriterien"), shownNumber());
    sendConfig();
}

void RunControl::logOff() {
    // A log-off already running ignores a second request.
    if (!online() || controller_.orderKey == 0 || loggingOff_) return;
    // The controller is cleared only once its records and the order's final state are stored.
    if (!records_.storeAvailable() || !store_ || !store_->Available()) {
        emit refused(QStringLiteral("Datenbank nicht erreichbar") + kNotLoggedOff);
        return;
    }
    if (!records_.hasOrder()) {
        // Its records could be stored under no order: the controller keeps them.
        const QString why =
            !records_.problem().isEmpty()
                ? records_.problem()
                : QStringLiteral("Auftrag %1 der Steuerung nicht gelesen").arg(controller_.orderKey);
        emit refused(why + kNotLoggedOff);
        return;
    }
    // If the records are already caught up, checkLogOffDone asks for the confirming poll at once.
    loggingOff_ = true;
    logOffConfirming_ = false;
    emit note(protocol::LogKind::Plain, QStringLiteral("Abmelden: Datensätze werden übernommen"));
    checkLogOffDone();
    emit changed();
}

// Caught up with the count the controller reported: a fresh status answer confirms that nothing new came
// meanwhile before the controller is cleared.
void RunControl::checkLogOffDone() {
    // This waits while records are missing or a confirmation is already pending. With 40 stored
    // and 42 reported, recordTaken calls it again after each record.
    if (records_.lastRecord() < controller_.recordCount || logOffConfirming_) return;
    logOffConfirming_ = true;
    link_.requestPoll();
}

void RunControl::onStatus() {
    if (!loggingOff_) return;
    // A status that finds no confirmation pending, or a count that grew (say 42 to 43 while
    // confirming), starts the wait over.
    if (!logOffConfirming_ || records_.lastRecord() < controller_.recordCount) {
        logOffConfirming_ = false;
        checkLogOffDone();
        return;
    }
    // The finished state must be in the database first. If that fails, the controller keeps its
    // order.
    const QString failed = records_.finishOrder();
    if (!failed.isEmpty()) {
        endLogOff(failed + kNotLoggedOff);
        return;
    }
    loggingOff_ = false;
    logOffConfirming_ = false;
    link_.send(protocol::LogOff());
    emit commanded(QStringLiteral("Abmelden"), shownNumber());
    emit changed();
}

void RunControl::endLogOff(const QString& refusal) {
    loggingOff_ = false;
    logOffConfirming_ = false;
    emit refused(refusal);
    emit changed();
}

// Unlike logOff, this sends LogOff at once, with no record or database checks.
void RunControl::clearController() {
    if (!online()) return;
    link_.send(protocol::LogOff());
    emit commanded(QStringLiteral("Steuerung löschen"), shownNumber());
}

void RunControl::onCleared() {
    loggingOff_ = false;
    logOffConfirming_ = false;
    // The order is done; it is not offered for a start again.
    clearSelection();
}

void RunControl::onLinkDown() {
    if (loggingOff_) endLogOff(QString::fromUtf8(kLogOffIncomplete));
}

bool RunControl::refuseWhileOrderHeld() {
    // Refuses when the state blocks manual operation or the controller holds any order. Only when
    // neither applies may the command go through.
    if (!blocksManualOperation(controller_.order) && controller_.orderKey <= 0) return false;
    emit refused("Auftrag " + shownNumber() + "<BR>muss zuerst beendet werden");
    return true;
}

void RunControl::toggleHvMode() {
    if (!online() || refuseWhileOrderHeld()) return;
    // The HV mode is read once before sending, so the logged text and the telegram both switch
    // away from the current mode.
    emit commanded(controller_.hvMode() ? QStringLiteral("HV-Modus aus") : QStringLiteral("HV-Modus ein"),
                   {});
    if (controller_.hvMode()) {
        link_.send(protocol::HvModeOff());
    } else {
        link_.send(protocol::HvModeOn(setpoints_.hvTemperature()));
        // Saved only when switching on, because that telegram carries the HV temperature.
        setpoints_.save(strand_);
    }
}

void RunControl::applySetpoints() {
    if (!online() || refuseWhileOrderHeld()) return;
    sendConfig();
    // The config goes out before the manual values.
    link_.send(protocol::ManualTelegram(setpoints_.values()));
    emit commanded(QStringLiteral("Handwerte gesendet"), {});
    // Manual operation has no order.
    selection_.clear();
    selected_ = {};
    setpoints_.save(strand_);
    emit changed();
}

void RunControl::enableSchedule(bool on) {
    if (on) {
        schedule_.enable(now());
    } else {
        // A "deactivated" command is logged only when a telegram was armed.
        if (schedule_.armed()) emit commanded(QStringLiteral("Autostart deaktiviert"), schedule_.order());
        schedule_.disable();
        emit note(protocol::LogKind::Schedule, QStringLiteral("Autostart deaktiviert"));
    }
    emit changed();
}

void RunControl::setScheduleTime(const QDate& date, const QTime& time) {
    schedule_.setTime(date, time);
    emit changed();
}

void RunControl::onScheduleTick() {
    if (!schedule_.armed() || !schedule_.enabled()) return;
    schedule_.blink();
    emit note(protocol::LogKind::Schedule,
              "Autostart aktiv: " + schedule_.at().toString("dd.MM.yyyy hh:mm") + " " + schedule_.order());
    // The order is read before takeDue, so the messages name the order the telegram was armed
    // with.
    const QString order = schedule_.order();
    // An empty telegram means the start is not yet due.
    const QByteArray telegram = schedule_.takeDue(now());
    if (!telegram.isEmpty()) {
        emit note(protocol::LogKind::Schedule, QStringLiteral("Autostart deaktiviert"));
        emit commanded(QStringLiteral("Autostart: Laden und Starten"), order);
        // The telegram has already been taken from the schedule, so a failed send is not retried.
        // The operator gets an alarm instead.
        if (!link_.send(telegram)) {
            const QString text =
                "Autostart von Auftrag " + order + " nicht gesendet:<BR>keine Verbindung zur Steuerung";
            emit note(protocol::LogKind::Schedule, QString(text).replace("<BR>", " "));
            emit alarm(text);
        }
    }
    emit changed();
}

} // namespace burnline
