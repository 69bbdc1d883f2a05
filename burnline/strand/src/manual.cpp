// Manual setpoints and the scheduled start.
#include "strand/anlagenstatus.h"

#include <qzlib/ini.h>

#include <algorithm>

namespace burnline {

namespace {
// The proposed start lies this far ahead of now. Only hour and minute are kept, so at 10:00:50 the
// proposal 10:08:02 is shown as 10:08.
constexpr int kProposedStartSeconds = 432; // 0.005 days
// Current limits up to this many mA are shown with three decimals and higher ones with two. A
// limit of 3.0 keeps three decimals, because the test is "greater than", while 3.1 gets two.
constexpr double kThreeDecimalsUpTo = 3;   // mA
} // namespace

void TAnlagenstatus::setManualValue(int field, double value) {
    const TManualField& f = ManualFields().at(field);
    // std::clamp needs min not above max. A field whose max lies below its min counts as unbounded
    // and takes the value as given.
    if (f.max >= f.min) value = std::clamp(value, f.min, f.max);
    // The field table maps each index to a member of manual through a pointer to member, so one
    // setter serves every manual field.
    manual.*f.member = value;
    changed();
}

double TAnlagenstatus::manualValue(int field) const {
    return manual.*ManualFields().at(field).member;
}

void TAnlagenstatus::setHvTemperature(double value) {
    EdHVTemp = std::clamp(value, 0.0, 200.0);
    changed();
}

void TAnlagenstatus::setScheduleFields(const QDate& date, const QTime& time) {
    EDStartdatum = date;
    // Seconds and milliseconds are dropped, so the scheduled start is exact to the minute.
    EDStartZeit = QTime(time.hour(), time.minute());
    changed();
}

void TAnlagenstatus::SetCurrentDecimals() {
    IDrmDecimals = manual.MaxStrompos > kThreeDecimalsUpTo ? 2 : 3;
    IRrmDecimals = manual.MaxStromneg > kThreeDecimalsUpTo ? 2 : 3;
}

void TAnlagenstatus::SaveManualValues() {
    // Each field is written under its own key with its own number of decimals. The HV temperature
    // is written separately with two.
    for (const TManualField& f : ManualFields())
        qz::IniWriteFloat(StrandIdent, f.writeKey, f.writeDecimals, manual.*f.member);
    qz::IniWriteFloat(StrandIdent, "HVTemp", 2, EdHVTemp);
}

void TAnlagenstatus::TakeOrderSetpoints() {
    const htrb::TAuftragskopf& o = CurrentOrder;
    // The control mode chooses which of the order's temperatures becomes the setpoint. Any other
    // mode leaves the current setpoint as it was.
    switch (o.REGELMODUS) {
    case 0:
        manual.Solltemp = o.T_CASE;
        break;
    case 1:
        manual.Solltemp = o.T_JUNCTION;
        break;
    case 2:
        manual.Solltemp = o.T_DIODE;
        break;
    default:
        break;
    }
    manual.Sollspannungpos = o.U_S_POS;
    manual.MaxStrompos = o.I_MAX_POS;
    manual.MaxStromGesamtpos = o.I_SUM_MAX_POS;
    manual.Sollspannungneg = o.U_S_NEG;
    manual.MaxStromneg = o.I_MAX_NEG;
    manual.MaxStromGesamtneg = o.I_SUM_MAX_NEG;
    manual.IGatemaxPos = o.I_GATE_MAX_POS;
    manual.IGatemaxNeg = o.I_GATE_MAX_NEG;
    manual.UGate = o.U_GATE;
    // The decimals must follow the new maximum currents before anything is saved or shown.
    SetCurrentDecimals();
    SaveManualValues();
    changed();
}

void TAnlagenstatus::useStartzeitpunktChange(bool checked) {
    usestartzeitpunkt = checked;
    startTimeVisible = checked;
    startDateColor = startTimeColor = Qt::white;
    if (checked) {
        const QDateTime proposed = Now().addSecs(kProposedStartSeconds);
        EDStartdatum = Now().date();
        EDStartZeit = QTime(proposed.time().hour(), proposed.time().minute());
    } else {
        // Switching off drops any armed start telegram, so a later timer tick cannot send it.
        PendingStart.clear();
        LogLine(4, QStringLiteral("Autostart deaktiviert"));
    }
    UpdateControls();
}

void TAnlagenstatus::StartStopTimerTimer() {
    if (!PendingStart.isEmpty() && usestartzeitpunkt) {
        board.controls.StartAuftragBtn = false;
        board.controls.FortsetzenBtn = false;
        // Each tick swaps red and yellow, so the date and time fields blink while a start is
        // armed.
        const QColor blink = startDateColor == QColor(Qt::red) ? QColor(Qt::yellow) : QColor(Qt::red);
        startDateColor = startTimeColor = blink;
        LogLine(4, "Autostart aktiv: " + EDStartdatum.toString("dd.MM.yyyy") + " " +
                       EDStartZeit.toString("hh:mm") + " " + CurrentOrder.MESSNR);
        if (Now() > ScheduledStart) {
            const QByteArray telegram = PendingStart;
            // The telegram is taken out of PendingStart before it is sent, so no later tick can
            // send it a second time.
            PendingStart.clear();
            SendCommand(telegram);
            startDateColor = startTimeColor = QColor(0, 255, 0);
            useStartzeitpunktChange(false);
        }
        changed();
    }
    // While the scheduled start is off, each tick resets its display and drops any pending
    // telegram.
    if (!usestartzeitpunkt) {
        startTimeVisible = false;
        startDateColor = startTimeColor = Qt::white;
        PendingStart.clear();
        UpdateControls();
    }
    WriteStateFile();
}

} // namespace burnline
