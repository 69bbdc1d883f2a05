#pragma once
// The words both ends of the controller link share: plant and order states, event and fault numbers,
// and the kinds of lines in the traffic log. The strand program and the simulator use these names, so
// neither side speaks in bare numbers.
#include "records/ordercodes.h"
#include <QString>

namespace protocol {

// Status answer field 2.
enum class PlantState : int { Standby = 0, InOperation = 1, Interruption = 2, Malfunction = 3, HvMode = 4 };
constexpr int kPlantStates = 5;

// Status answer field 6: the order states the records library names.
using OrderState = htrb::OrderStatus;
using htrb::InProgress;
using htrb::Stopped;

// Values outside the table read as the first state.
PlantState PlantStateOf(int raw);

// Event numbers of the measurement records (record fields 3 and 4).
namespace Event {
enum : int {
    TestStart = 1,
    PreRunEnd = 2,
    ManualStop = 3,
    TcpStop = 4,
    StopOnError = 5,
    Resumed = 6,
    StorageCycle = 7,
    TestEnd = 8,
    SettlingEnd = 9,
    // Limit events, located by a position code.
    TemperatureLimit = 64,
    CurrentLimit = 96,
    GateCurrentLimit = 128,
};
}

// Fault numbers of the status answer (field 3) and of error answers ("E" + number).
namespace Fault {
enum : int {
    None = 0,
    SaveFailed = 1,
    HoodOpen = 2,
    CanBus = 3,
    NotReady = 4,
    NoRecord = 5,
    Unexpected = 6,
    Tcpip = 7,
    TemperatureRange = 10,
    SumCurrent = 13,
    GateCurrent = 20,
};
}

// Kinds of lines in the traffic log; the log file gets the prefix as its category.
enum class LogKind : int {
    Plain = 0,       // " "
    SocketError = 1, // "S"
    Received = 2,    // "I": received data and follow-up notes
    Sent = 3,        // "O": sent telegrams
    Schedule = 4,    // "S": scheduled-start notes
};
QString LogPrefix(LogKind kind);

} // namespace protocol
