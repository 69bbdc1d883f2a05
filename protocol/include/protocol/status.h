#pragma once
// The status answer "Z": plant state, order state, faults and every measured value of the strand.
#include "protocol/vocabulary.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <array>

namespace protocol {

constexpr int kModules = 9;
using ModuleValues = std::array<double, kModules>; // index 0 is module 1

constexpr int kStatusFieldCount = 135;

struct StatusAnswer {
    QString clockText; // field 1 as sent; the clock display takes its hour and minute
    QDateTime clock;   // field 1 decoded (31.12.2099 when the controller has no valid date)
    PlantState plantState = PlantState::Standby; // field 2 (values beyond the table read as Standby)
    int faultNumber = 0;                         // field 3
    int faultPosition = 0;                       // field 4
    // Fields 5 and 8 are not evaluated by the program; the simulator reports its latest event there.
    int lastEventPosition = 0;                   // field 5
    int lastEvent = 0;                           // field 8
    OrderState orderState = OrderState::Created; // field 6 (values beyond the table read as Created)
    int orderKey = 0;                            // field 7; 0 = no order in the controller
    int recordCount = 0;                         // field 9
    int remainingSeconds = 0;                    // field 10
    double tSetpoint = 0;                        // field 11, °C
    double tRest = 0;                            // field 12, °C
    ModuleValues tc{};                           // 13–21 case temperature, °C
    ModuleValues iDrm{};                         // 22–30 positive-side leakage current, mA
    ModuleValues iRrm{};                         // 31–39 negative-side leakage current, mA
    double calDrm = 0;     // 40 current shown in the positive sum cell in calibration mode, mA
    double calRrm = 0;     // 41 the same for the negative side, mA
    double uPos = 0;       // 42 U+, V
    double uNeg = 0;       // 43 U-, V
    double iSumPos = 0;    // 44 sum of positive-side currents, mA
    double iSumNeg = 0;    // 45 sum of negative-side currents, mA
    ModuleValues igPos{};  // 46–54 gate current, mA
    ModuleValues igNeg{};  // 55–63
    ModuleValues ugPos{};  // 64–72 gate voltage, V
    ModuleValues ugNeg{};  // 73–81
    ModuleValues tjPos{};  // 82–90 junction temperature, °C
    ModuleValues tjNeg{};  // 91–99
    ModuleValues tdPos{};  // 100–108 diode temperature, °C
    ModuleValues tdNeg{};  // 109–117
    int controlMode = 0;   // 118: 0 case, 1 junction, 2 diode temperature
    bool settling = false; // 119 = 1
    bool trend = false;    // 120 = 1
    QString version;       // 135

    double remainingHours() const { return remainingSeconds / 3600.0; }
    bool operator==(const StatusAnswer&) const = default;
};

// Decodes the fields of a status frame (everything after the letter "Z").
StatusAnswer DecodeStatusAnswer(QByteArrayView fields);

// The whole answer frame "Z…#" for the given values (used by the controller simulator). The clock is
// sent with 12 digits; values are scaled by their factors, halves to even.
QByteArray EncodeStatusAnswer(const StatusAnswer& status);

} // namespace protocol
