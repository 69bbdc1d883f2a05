#pragma once
// Rules of the order editor on the order record: occupied positions and sides, current caps,
// temperature mode, editability, save checks, copy numbering. The form binds widgets to them.
#include "records/auftragskopf.h"
#include "records/strangdef.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <span>
#include <vector>

namespace htrb::desk {

constexpr int kMessnrLength = 20;                                     // width of AUFTRAEGE.MESSNR
inline const QString kFreieEingabe = QStringLiteral("freie Eingabe"); // first "Bauform" entry

// Positions one device of the chosen module type occupies on each side.
struct ContactCounts {
    int plus = 1;
    int minus = 1;
    bool operator==(const ContactCounts&) const = default;
};
// Free input and texts that name no module type count 1 and 1 (case-insensitive comparison).
ContactCounts ContactsOf(const QString& bauform, std::span<const TModuldef> moduleTypes);

struct PositionState {
    PosFlags pos{}, neg{};   // lamps "Pos" and "Neg" per position
    PosFlags nameEditable{}; // false where a multi-position type covers the name (auto-edit aside)
    int devicesPos = 0, devicesNeg = 0;
    bool operator==(const PositionState&) const = default;
};

// Lights the lamps of each column of three positions from the device names. While the order is
// being edited or inserted (`editing`) it also empties the names a multi-position type covers and
// stores the lamps in P and M.
PositionState ApplyPositionRule(TAuftragskopf& h, ContactCounts counts, bool editing);

// Lowers I_MAX_POS / I_MAX_NEG when many devices share a side; returns the messages in order.
QStringList ApplyCurrentCaps(TAuftragskopf& h, int devicesPos, int devicesNeg);

// Temperature control mode from REGELMODUS; a value without a mode counts as case temperature.
ControlMode TemperatureMode(const QVariant& regelmodus);
struct SetTemperature {
    const char* column; // the one set-temperature column shown
    const char* label;
};
SetTemperature SetTemperatureOf(ControlMode mode);
inline bool CoefficientsEditable(ControlMode mode, bool lampLit, bool autoEdit) {
    return mode == ControlMode::Diode && lampLit && autoEdit;
}
inline bool RthEditable(bool lampLit, bool autoEdit) {
    return lampLit && autoEdit;
}

// An order can be changed in these states, or while it is being edited or inserted anyway.
bool OrderEditable(const QString& status, bool editingOrInserting);

// Save checks: the duplicate number and then, independently, the first missing required field.
struct SaveCheck {
    QStringList notices;
    QString focusColumn; // the field to focus after the notice, empty for none
    bool ok() const { return notices.isEmpty(); }
};
SaveCheck CheckSave(const QString& messnr, const QString& baunr, const QString& bauform, bool numberTaken);

// A copied order's number: the source number and "-K1", "-K2", … (the first one not taken),
// within the column width. A copy of a copy counts on from the same source ("X-K1" gives "X-K2"),
// and a source too long for its counter loses characters at its end, never the counter.
using NumberTaken = std::function<bool(const QString& messnr)>;
QString CopiedOrderNumber(const QString& oldNumber, const NumberTaken& taken);

// What a copy starts afresh with (the other columns keep the copied order's values): the new
// number, "Angelegt", no records, the remaining time of the total duration shown.
struct ColumnValue {
    QString column;
    QVariant value;
};
std::vector<ColumnValue> CopiedOrderValues(const QString& oldNumber, double totalDuration,
                                           const NumberTaken& taken);

// "DUT1 ==> Alle": Rth, A, B and C of both sides of position 1 into positions 2 … 9.
void CopyPosition1ToAll(TAuftragskopf& h);

// The notice refusing a text longer than its column (`maxLength` characters), empty when it fits
// or the column has no limit (0).
QString TextTooLongNotice(const QString& caption, const QString& text, int maxLength);

// Characters a device name accepts when typed.
bool DeviceNameCharAllowed(QChar c);

// Checksum of the built-in PID password, the default of Programm/Passwort_PID.
constexpr int kDefaultPidChecksum = 687739874;
bool PidPasswordMatches(const QString& entered, int storedChecksum);

// Every field whose value differs between the two records, as column and new value (flags 0/1,
// dates as date-time numbers); the status index is left out. Used to write rule results back.
void ForEachChangedField(const TAuftragskopf& before, const TAuftragskopf& after,
                         const std::function<void(const QString& column, const QVariant& value)>& write);

} // namespace htrb::desk
