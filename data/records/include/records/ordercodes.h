#pragma once
// The codes an order carries: its state (the controller's status answer, the STATUS column) and its
// temperature control mode (REGELMODUS). Named once here, so no program compares or casts numbers.
#include <cstdint>
#include <optional>

namespace htrb {

// Status answer field 6; the same order indexes the texts of the STATUS column.
enum class OrderStatus : uint8_t {
    Created = 0,        // "Angelegt"
    Released = 1,       // "Freigegeben"
    PreRun = 2,         // "Vorlauf aktiv"
    Running = 3,        // "Versuch aktiv"
    AfterRun = 4,       // "Nachlauf (Abschaltkrit.)"
    StoppedByPlant = 5, // "Versuch gestoppt Anlage"
    StoppedByUser = 6,  // "Versuch gestoppt PC-User"
    Interrupted = 7,    // "Versuch unterbrochen"
    StoppedByFault = 8, // "Versuch gestoppt Fehler"
    Finished = 9,       // "Versuch beendet"
};
constexpr int kStatusCount = 10;

// Codes outside the table read as the first state.
OrderStatus OrderStatusOf(int code);
int OrderStatusCode(OrderStatus status);

// A run that has begun and has not ended: pre-run, test or after-run.
inline bool InProgress(OrderStatus s) {
    return s == OrderStatus::PreRun || s == OrderStatus::Running || s == OrderStatus::AfterRun;
}
// Stopped by the plant, the operator or a fault, or interrupted: the run may be continued.
inline bool Stopped(OrderStatus s) {
    return s == OrderStatus::StoppedByPlant || s == OrderStatus::StoppedByUser ||
           s == OrderStatus::Interrupted || s == OrderStatus::StoppedByFault;
}

// REGELMODUS and status answer field 118: which temperature the plant regulates.
enum class ControlMode : uint8_t { Case = 0, Junction = 1, Diode = 2 };
constexpr int kControlModeCount = 3;

// The mode of a stored or received code; none for any other value, whole or not.
std::optional<ControlMode> ControlModeOf(double code);
int ControlModeCode(ControlMode mode);

} // namespace htrb
