#pragma once
// The start telegram "S": loads an order into the controller and starts it.
#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <optional>
#include <records/auftragskopf.h>

namespace protocol {

constexpr int kStartFieldCount = 107;

// Field numbers of the start telegram that a controller acts on.
namespace StartField {
enum : int {
    Key = 1,
    PreRunTemperature = 2,    // × 10; 0 = voltage without waiting for temperature
    Setpoint = 3,             // × 10
    SwitchOffTemperature = 4, // × 10; 0 = no switch-off criteria
    RestTemperature = 5,      // × 10; 0 = no cooling at the end
    UPos = 6,                 // V
    IMaxPos = 7,              // × 1000
    ISumMaxPos = 8,           // × 1000
    UNeg = 9,                 // V
    IMaxNeg = 10,             // × 1000
    ISumMaxNeg = 11,          // × 1000
    UGate = 12,               // × 100
    IGateMaxPos = 13,         // × 100
    IGateMaxNeg = 14,         // × 100
    AfterFirstPhaseSeconds = 15,
    FirstCycleSeconds = 16,
    RemainingSeconds = 17,
    CycleSeconds = 18,
    RecordCount = 19,
    ControlMode = 20,
    Trend = 93,
    Settling = 94,
    Positions = 107, // 18 characters "0"/"1": P01 … P09, then M01 … M09
};
}

// Temperature setpoint of the order by its control mode (T_CASE, T_JUNCTION, T_DIODE); none for a
// control mode other than 0, 1 or 2.
std::optional<double> OrderSetpoint(const htrb::TAuftragskopf& order);

// Field 107: "1" where the position flag is set, P01 … P09 then M01 … M09.
QByteArray PositionFlags(const htrb::TAuftragskopf& order);

// "S" + 107 fields + ";". `restTemperature` is the configured rest temperature (°C), sent when the order
// cools at the end. A control mode without setpoint sends 0 as field 3; callers refuse such a start.
QByteArray StartTelegram(const htrb::TAuftragskopf& order, int restTemperature);

// The fields of a start telegram as the controller reads them: numbers as sent, and field 107.
struct StartFields {
    std::array<int, kStartFieldCount + 1> number{};              // index = field number; [0] unused
    QByteArray positions;                                        // field 107
    bool positive(int module) const { return flag(module - 1); } // module 1 … 9
    bool negative(int module) const { return flag(module + 8); }
    int operator[](int field) const { return number[field]; }

private:
    bool flag(int i) const { return i >= 0 && i < positions.size() && positions[i] == '1'; }
};
// Decodes the text after "S" (without the final ";").
StartFields DecodeStartTelegram(QByteArrayView fields);

} // namespace protocol
