// Order selection, download and run control.
#include "strand/anlagenstatus.h"

#include <data/shared.h>
#include <protocol/starttelegram.h>
#include <records/datetime.h>

namespace burnline {

namespace {
bool oneOf(int value, std::initializer_list<int> values) {
    for (int v : values)
        if (value == v) return true;
    return false;
}
} // namespace

bool TAnlagenstatus::OrderRunning() const {
    return ControllerHoldsOrder() && (PlantState == 1 || PlantState == 2 || OrderState == 2);
}

void TAnlagenstatus::SendConfig() {
    protocol::SendConfigValues values = settings.config;
    values.Ruhetemp = htrb::Shared().RestTemperature;
    SendCommand(protocol::SendConfig(values));
}

void TAnlagenstatus::LookupAuftragClick() {
    if (!board.controls.LookupAuftrag || !store_) return;
    orderList = store_->ReopenOrderList();
    changed();
}

void TAnlagenstatus::LookupAuftragSelectionChange(const QString& messnr) {
    if (ControllerOrderKey != 0) return;
    LookupAuftrag = messnr;
    if (!messnr.trimmed().isEmpty() && store_) {
        // The candidate is checked before it becomes the current order, so a refused order changes
        // nothing; a number the strand's list does not hold is not this strand's order.
        htrb::TAuftragskopf candidate;
        store_->FindOrderByNumber(messnr, candidate);
        const QString strand = candidate.STRANG.trimmed();
        const bool found = candidate.AUFTRAGKEY != 0;
        const bool otherStrand =
            !found || (!strand.isEmpty() && strand.compare(StrandIdent, Qt::CaseInsensitive) != 0);
        if (otherStrand || candidate.Status != 1) {
            ShowErrorPanel(otherStrand && (!found || candidate.Status == 1)
                               ? "Auftrags ist nicht für " + StrandIdent + " vorgesehen"
                               : QStringLiteral("Auftrag nicht freigeben oder schon in Arbeit "));
            LookupAuftrag.clear();
            ClearOrderDisplay();
            if (usestartzeitpunkt) useStartzeitpunktChange(false);
            PendingStart.clear();
        } else {
            CurrentOrder = candidate;
            store_->ComputeHeaderVoltages(CurrentOrder);
            TakeOrderSetpoints();
            EDStartdatum = htrb::NumberToDateTime(CurrentOrder.DATUM).date();
            EDStartZeit = QTime(Now().time().hour(), Now().time().minute());
        }
    }
    ShowOrder();
}

void TAnlagenstatus::ShowOrder() {
    if (LookupAuftrag.trimmed().isEmpty() && ControllerOrderKey == 0) {
        ClearOrderDisplay();
        UpdateControls();
        return;
    }
    if (ControllerOrderKey != 0) {
        if (CurrentOrder.AUFTRAGKEY != ControllerOrderKey && store_) {
            store_->FindOrderByKey(ControllerOrderKey, CurrentOrder);
            LookupAuftrag = CurrentOrder.MESSNR;
        }
        board.orderGroupColor = Qt::black;
    } else if (CurrentOrder.AUFTRAGKEY != 0) {
        board.orderGroupColor = settings.Farbe_WaitforStart;
    }
    if (!LookupAuftrag.trimmed().isEmpty()) {
        CurrentOrder.STRANG = StrandIdent;
        fillOrderInformation();
    }
    UpdateControls();
}

void TAnlagenstatus::fillOrderInformation() {
    for (const TOrderField& f : OrderTextFields())
        board.orderTexts[f.name] = f.text(CurrentOrder);
    for (const TOrderCheck& f : OrderCheckFields())
        board.orderChecks[f.name] = CurrentOrder.*f.flag;
}

void TAnlagenstatus::ClearOrderDisplay() {
    for (const QString& name : ClearedOrderFields())
        board.orderTexts[name].clear();
    changed();
}

void TAnlagenstatus::StartAuftragBtnClick() {
    if (!Online || LookupAuftrag.trimmed().isEmpty() || !store_) return;
    PendingStart.clear();
    if (usestartzeitpunkt) {
        ScheduledStart = QDateTime(EDStartdatum, EDStartZeit);
        if (!scheduledTimePlausible()) {
            ShowErrorPanel(QStringLiteral("unplausibler Startzeitpunkt!"));
            useStartzeitpunktChange(false);
            return;
        }
    }
    if (OrderState >= 2) {
        ShowErrorPanel("Auftrag " + CurrentOrder.MESSNR + " noch in Bearbeitung!");
        return;
    }
    store_->FindOrderByNumber(LookupAuftrag, CurrentOrder);
    store_->ComputeHeaderVoltages(CurrentOrder);
    if (CurrentOrder.Status < 2 && CurrentOrder.ANZAHLDATENSAETZE == 0)
        CurrentOrder.RESTLAUFZEIT = CurrentOrder.DAUER_GESAMT_STD;
    SendConfig();
    const std::optional<double> setpoint = protocol::OrderSetpoint(CurrentOrder);
    if (!setpoint) {
        ShowErrorPanel(
            QStringLiteral("Regelmodus %1 unbekannt:<BR>keine Solltemperatur").arg(CurrentOrder.REGELMODUS));
        return;
    }
    if (protocol::Scaled(*setpoint, 10) <= 0) {
        ShowErrorPanel(QStringLiteral("Solltemperatur muss > 0 sein"));
        return;
    }
    const QByteArray telegram = protocol::StartTelegram(CurrentOrder, htrb::Shared().RestTemperature);
    if (usestartzeitpunkt) {
        PendingStart = telegram;
        startDateColor = Qt::red;
        LogLine(4, QStringLiteral("Autostart aktiviert"));
    } else {
        SendCommand(telegram);
    }
    TakeOrderSetpoints();
    SaveManualValues();
    UpdateControls();
}

bool TAnlagenstatus::scheduledTimePlausible() const {
    const QDateTime now = Now();
    return ScheduledStart.isValid() && now <= ScheduledStart && ScheduledStart <= now.addDays(7);
}

void TAnlagenstatus::FortsetzenBtnClick() {
    if (!Online) return;
    if (ControllerOrderKey != 0 && !oneOf(OrderState, {0, 3, 4, 9})) {
        TakeOrderSetpoints();
        SendCommand(protocol::Continue());
    } else {
        ShowErrorPanel("Auftrag " + board.orderTexts.value("AnzVersuchsnr") + " noch in Bearbeitung");
    }
}

// Fetches every record the controller still holds before it is cleared. The loop ends when the link
// is down or a request brought no record; the controller is then not cleared, because "M;" would
// delete the records that could not be fetched.
void TAnlagenstatus::AbmeldenBtnClick() {
    if (!Online || ControllerOrderKey == 0) return;
    while (Online && CurrentOrder.ANZAHLDATENSAETZE < ControllerRecordCount) {
        const int before = CurrentOrder.ANZAHLDATENSAETZE;
        SendCommand(protocol::RecordRequest());
        WaitForAnswer();
        if (CurrentOrder.ANZAHLDATENSAETZE == before) break;
    }
    if (!Online) return;
    if (CurrentOrder.ANZAHLDATENSAETZE < ControllerRecordCount) {
        ShowErrorPanel(QStringLiteral("Datensätze nicht vollständig übernommen<BR>Auftrag nicht abgemeldet"));
        return;
    }
    SendCommand(protocol::LogOff());
}

void TAnlagenstatus::MBtnClick() {
    if (!Online) return;
    SendCommand(protocol::LogOff());
}

void TAnlagenstatus::StopBtnClick() {
    if (!Online) return;
    SendCommand(protocol::Stop());
    SendConfig();
}

void TAnlagenstatus::Stop_JEDECBtnClick() {
    if (!Online) return;
    SendCommand(protocol::StopBySwitchOffCriteria());
    SendConfig();
}

void TAnlagenstatus::HV_BtnClick() {
    if (!Online) return;
    if (oneOf(OrderState, {3, 4, 5, 6}) || ControllerOrderKey > 0) {
        ShowErrorPanel("Auftrag " + board.orderTexts.value("AnzVersuchsnr") +
                       "<BR>muss zuerst beendet werden");
        return;
    }
    if (HvMode) {
        SendCommand(protocol::HvModeOff());
    } else {
        SendCommand(protocol::HvModeOn(EdHVTemp));
        SaveManualValues();
    }
}

// ---- manual operation ----

void TAnlagenstatus::EinstellenBtnClick() {
    if (!Online) return;
    if (oneOf(OrderState, {3, 4, 5, 6}) || ControllerOrderKey > 0) {
        ShowErrorPanel("Auftrag " + board.orderTexts.value("AnzVersuchsnr") +
                       "<BR>muss zuerst beendet werden");
        return;
    }
    SendConfig();
    SendCommand(protocol::ManualTelegram(manual));
    SetCurrentDecimals();
    LookupAuftrag.clear();
    SaveManualValues();
    UpdateControls();
}

} // namespace burnline
