#pragma once
// The manual setpoints of "Manueller Betrieb" and the HV mode temperature: each value within its
// field's range and at its field's decimals, so the telegram carries exactly what the field shows.
// Kept per strand in the configuration.
#include <protocol/telegrams.h>
#include <records/auftragskopf.h>

#include <QString>

namespace burnline {

class Setpoints {
public:
    static constexpr double kHvMin = 0, kHvMax = 200, kHvDefault = 120;

    // From the strand's section; values outside their range are brought into it.
    void load(const QString& strand);
    void save(const QString& strand) const;

    // Index into ManualFields(); the value is brought into the field's range and rounded to its decimals.
    void set(int field, double value);
    double value(int field) const;
    const protocol::ManualSetpoints& values() const { return values_; }

    void setHvTemperature(double value);
    double hvTemperature() const { return hv_; }

    // The order's setpoints (the temperature of its control mode, voltages, current limits, gate values).
    void takeFromOrder(const htrb::TAuftragskopf& order);

    // Decimals of the positive-side and negative-side current displays: 3, or 2 above 3 mA.
    int iDrmDecimals() const;
    int iRrmDecimals() const;

private:
    protocol::ManualSetpoints values_;
    double hv_ = kHvDefault;
};

} // namespace burnline
