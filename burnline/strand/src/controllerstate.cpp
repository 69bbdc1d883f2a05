/*
 * ApplyStatus copies a decoded status answer into a ControllerState: it marks the state as
 * reported, moves the old plant state to previousPlant, resets the highlight to the code that
 * matches no cell, and turns the raw control mode into an optional.
 */
#include "strand/controllerstate.h"

namespace burnline {

void ApplyStatus(ControllerState& c, const protocol::StatusAnswer& s, const QString& faultText) {
    c.reported = true;
    c.clock = s.clock;
    c.clockText = s.clockText;
    c.previousPlant = c.plant;
    c.plant = s.plantState;
    c.faultMessage = faultText;
    c.highlightCode = kHighlightAnyFault;
    c.order = s.orderState;
    c.orderKey = s.orderKey;
    c.recordCount = s.recordCount;
    c.remainingHours = s.remainingHours();
    c.controlMode = htrb::ControlModeOf(s.controlMode);
    c.settling = s.settling;
    c.trend = s.trend;
    c.version = s.version;
}

} // namespace burnline
