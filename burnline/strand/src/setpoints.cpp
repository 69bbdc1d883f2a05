/*
 * Keeps a strand's manual setpoints plus a separate HV temperature. The setpoints are addressed by
 * index into the ManualFields() table, whose entries name the member, the ini keys, the limits and
 * the decimals. Every store goes through fitted. So values loaded from the ini file, typed by the
 * operator or taken from an order all end up finite, inside the field's range and rounded to its
 * decimals.
 */
#include "strand/setpoints.h"

#include "strand/board.h"

#include <qzlib/ini.h>

#include <algorithm>
#include <cmath>

namespace burnline {

namespace {
constexpr double kThreeDecimalsUpTo = 3; // mA
constexpr int kHvDecimals = 1;           // the HV telegram carries tenths

// Non-finite input becomes 0 before clamping, and a field whose max is below its min is only
// rounded. Example: 12.36 with one decimal gives nearbyint(123.6) / 10 = 12.4.
double fitted(double value, double min, double max, int decimals) {
    if (!std::isfinite(value)) value = 0;
    if (max >= min) value = std::clamp(value, min, max);
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(value * scale) / scale;
}
} // namespace

void Setpoints::load(const QString& strand) {
    for (int i = 0; i < int(ManualFields().size()); ++i) {
        const TManualField& f = ManualFields()[i];
        set(i, qz::IniReadFloat(strand, f.readKey, f.defaultValue));
    }
    setHvTemperature(qz::IniReadFloat(strand, "HVTemp", kHvDefault));
}

void Setpoints::save(const QString& strand) const {
    for (const TManualField& f : ManualFields())
        qz::IniWriteFloat(strand, f.writeKey, f.writeDecimals, values_.*f.member);
    // The HV temperature is written with two decimals although it is kept in tenths.
    qz::IniWriteFloat(strand, "HVTemp", 2, hv_);
}

void Setpoints::set(int field, double value) {
    const TManualField& f = ManualFields().at(field);
    values_.*f.member = fitted(value, f.min, f.max, f.decimals);
}

double Setpoints::value(int field) const {
    return values_.*ManualFields().at(field).member;
}

void Setpoints::setHvTemperature(double value) {
    hv_ = fitted(value, kHvMin, kHvMax, kHvDecimals);
}

void Setpoints::takeFromOrder(const htrb::TAuftragskopf& o) {
    using M = protocol::ManualSetpoints;
    const std::pair<double M::*, double> values[] = {
        {&M::Sollspannungpos, o.U_S_POS},
        {&M::MaxStrompos, o.I_MAX_POS},
        {&M::MaxStromGesamtpos, o.I_SUM_MAX_POS},
        {&M::Sollspannungneg, o.U_S_NEG},
        {&M::MaxStromneg, o.I_MAX_NEG},
        {&M::MaxStromGesamtneg, o.I_SUM_MAX_NEG},
        {&M::IGatemaxPos, o.I_GATE_MAX_POS},
        {&M::IGatemaxNeg, o.I_GATE_MAX_NEG},
        {&M::UGate, o.U_GATE},
    };
    for (int i = 0; i < int(ManualFields().size()); ++i) {
        const TManualField& f = ManualFields()[i];
        // The temperature setpoint comes from the order's control mode, not from the pair table
        // above, so it is handled before that table is searched.
        if (f.member == &M::Solltemp) {
            // A control mode without a temperature leaves the field as it is.
            if (const auto mode = htrb::ControlModeOf(o.REGELMODUS))
                set(i, htrb::RegulatedSetpoint(o, *mode));
            continue;
        }
        // A member missing from the pair table keeps its current value.
        for (const auto& [member, value] : values)
            if (member == f.member) set(i, value);
    }
}

int Setpoints::iDrmDecimals() const {
    // Currents up to 3 mA get three decimals and larger ones two: a maximum of 2.5 gives 3 and
    // 3.01 gives 2.
    return values_.MaxStrompos > kThreeDecimalsUpTo ? 2 : 3;
}

int Setpoints::iRrmDecimals() const {
    return values_.MaxStromneg > kThreeDecimalsUpTo ? 2 : 3;
}

} // namespace burnline
