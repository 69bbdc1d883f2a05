#pragma once
// What the controller last reported about itself: plant and order state, the order it holds and how
// many records it has for it, its fault, clock and program text. Filled from status and error answers;
// nothing here is decided by the program.
#include <protocol/status.h>
#include <protocol/vocabulary.h>

#include <QDateTime>
#include <QString>
#include <optional>

namespace burnline {

struct ControllerState {
    bool online = false;   // the link is up
    bool reported = false; // a status answer has come since the program started
    protocol::PlantState plant = protocol::PlantState::Standby;
    protocol::PlantState previousPlant = protocol::PlantState::Standby;
    protocol::OrderState order = protocol::OrderState::Created;
    int orderKey = 0;    // AUFTRAGKEY of the order the controller holds; 0 = none
    int recordCount = 0; // highest record number the controller made for it
    double remainingHours = 0;
    QString faultMessage; // shown under the state label; empty = no fault
    int highlightCode = 0;
    std::optional<htrb::ControlMode> controlMode; // none for a code the program does not know
    bool settling = false, trend = false;
    QDateTime clock;
    QString clockText;
    QString version;

    bool hvMode() const { return plant == protocol::PlantState::HvMode; }
    // The controller holds an order (and the link is up).
    bool holdsOrder() const { return online && orderKey != 0; }
    // The order runs: in operation or interrupted, or in its pre-run.
    bool orderRunning() const {
        return holdsOrder() &&
               (plant == protocol::PlantState::InOperation || plant == protocol::PlantState::Interruption ||
                order == protocol::OrderState::PreRun);
    }
};

// Every fault is marked with this code, which matches no value cell (the cells stay unhighlighted).
constexpr int kHighlightAnyFault = 100;

// Takes a status answer into the state; `faultText` names the fault of the answer.
void ApplyStatus(ControllerState& state, const protocol::StatusAnswer& status, const QString& faultText);

} // namespace burnline
