// The status board: value cells, state and fault labels, enabling, error panel, state file.
#include "strand/anlagenstatus.h"

#include <qzlib/cp1252.h>
#include <qzlib/init.h>

#include <QFile>

namespace burnline {

// A negative value means no reading: the cell is disabled and shows "-,-", and its colours are not
// touched. Decimals outside 1..3 show as a whole number.
void TAnlagenstatus::ShowValue(const QString& cell, int decimals, bool highlight, double value) {
    TCell& c = board.cells[cell];
    if (value >= 0) {
        c.enabled = true;
        c.text = FormatNumber(value, decimals >= 1 && decimals <= 3 ? decimals : 0);
        c.background = settings.Farbe_Aktiv_Background;
        c.color = settings.Farbe_Aktiv;
    } else {
        c.enabled = false;
        c.text = QStringLiteral("-,-");
    }
    // The highlight overrides the colours even for a cell that has no reading.
    if (highlight) {
        c.background = settings.Farbe_Fehler_Background;
        c.color = settings.Farbe_Fehler;
    }
}

void TAnlagenstatus::ShowPlantState() {
    if (Online) {
        // A fault text made only of blanks counts as no fault. With a fault, the state label
        // shrinks to height 20 to leave room for the fault line.
        const bool fault = !FaultMessage.trimmed().isEmpty();
        board.Stoerlabel = fault ? FaultMessage : QString();
        board.state = PlantStateLabel(board.state, PlantState, OrderState);
        board.state.height = fault ? 20 : 40;
    } else {
        board.state = TStateLabel{};
        board.Stoerlabel.clear();
        board.orderTexts["AnzRestlaufzeit"].clear();
    }
    // The caption is rebuilt only when the controller version changes, so it is not rebuilt on
    // every status answer.
    if (ControllerVersion != ShownVersion) {
        board.caption = qz::program().Produkinfo + " " + StrandIdent + " IP:" + settings.host +
                        " SPS: " + ControllerVersion;
        ShownVersion = ControllerVersion;
    }
    UpdateControls();
}

void TAnlagenstatus::UpdateControls() {
    TControlInputs in;
    in.online = Online;
    in.hvMode = HvMode;
    in.orderState = OrderState;
    in.pending = !PendingStart.isEmpty();
    in.holdsOrder = ControllerHoldsOrder();
    in.running = OrderRunning();
    in.currentKey = CurrentOrder.AUFTRAGKEY;
    in.selectorText = !LookupAuftrag.trimmed().isEmpty();
    board.controls = ComputeControls(in);
    changed();
}

void TAnlagenstatus::ShowErrorPanel(const QString& text) {
    board.errorText = text;
    board.errorVisible = true;
    changed();
    // A running timer is not restarted, so further errors change the text but not the time at
    // which the panel hides.
    if (!Fehlertimer.enabled()) {
        Fehlertimer.setInterval(timing_.errorPanelMs);
        Fehlertimer.setEnabled(true);
    }
}

void TAnlagenstatus::FehlertimerTimer() {
    Fehlertimer.setEnabled(false);
    board.errorVisible = false;
    changed();
}

void TAnlagenstatus::WriteStateFile() {
    const QString key = StateKey(Online, ControllerOrderKey, PlantState, OrderState, !PendingStart.isEmpty());
    // An empty key and a key without a configured code both give an empty state code.
    StateCode = key.isEmpty() ? QString() : settings.stateCodes.value(key);
    // The file is written only when the code changes. LastStateCode is updated even when the file
    // cannot be opened, so no retry happens until the code changes again.
    if (StateCode == LastStateCode) return;
    QFile file(settings.UZQ_Filename);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(qz::toCp1252(StateCode + "\r\n"));
    LastStateCode = StateCode;
}

} // namespace burnline
