/*
 * Builds the start telegram for an order and reads one back. StartTelegram writes the letter 'S',
 * then each entry of a fixed field table as its value times its factor, rounded by Scaled and
 * followed by a comma, then one '0'/'1' character per position flag and a closing ';'. The table
 * is built once, on the first call of table(), and its order is the telegram's field order.
 * DecodeStartTelegram reads the same layout back through FieldList, numbering fields from 1.
 * OrderSetpoint gives no value when REGELMODUS maps to no control mode.
 */
#include "protocol/starttelegram.h"

#include "protocol/fields.h"
#include "protocol/telegrams.h"

#include <functional>
#include <vector>

namespace protocol {
namespace {

using htrb::PosValues;
using htrb::TAuftragskopf;

// Bundles the order with the rest temperature, which is not a member of the order, so that every
// field getter takes a single argument.
struct Input {
    const TAuftragskopf& order;
    int restTemperature;
};

// One numeric field: the value in its unit and the factor it is sent with.
struct NumericField {
    // Returns the quantity in its own unit; StartTelegram multiplies it by factor and rounds
    // through Scaled, so 12.34 with factor 10 is sent as 123.
    std::function<double(const Input&)> value;
    double factor;
};

// Lets boolean members pass through the same scale-and-round path as numbers, with factor 1.
double flag(bool b) {
    return b ? 1 : 0;
}

// Wraps a pointer to any arithmetic member of the order and converts the member to double when the
// table is read.
template <typename T> NumericField member(T TAuftragskopf::*m, double factor = 1) {
    return {[m](const Input& in) { return double(in.order.*m); }, factor};
}

// Appends htrb::kPositions entries, one per array element, all with the same factor; each call
// therefore takes that many consecutive field numbers.
void appendModules(std::vector<NumericField>& table, PosValues TAuftragskopf::*values, double factor) {
    for (int i = 0; i < htrb::kPositions; ++i)
        table.push_back({[values, i](const Input& in) { return (in.order.*values)[i]; }, factor});
}

// Fields 1 … 106 in telegram order.
std::vector<NumericField> buildTable() {
    using O = TAuftragskopf;
    // An entry's index in this vector is its field number minus one, so inserting or moving an
    // entry shifts every later field on the link.
    std::vector<NumericField> t;
    t.push_back(member(&O::AUFTRAGKEY));
    // Setpoint-like fields are sent as 0 while the flag that enables them is off.
    t.push_back({[](const Input& in) { return in.order.WARTEN_BIS_TEMP ? in.order.VORLAUF_TEMP : 0.0; }, 10});
    // An order whose control mode cannot be resolved sends 0 here rather than failing the
    // telegram.
    t.push_back({[](const Input& in) { return OrderSetpoint(in.order).value_or(0.0); }, 10});
    t.push_back({[](const Input& in) { return in.order.ABSCHALTEN_JEDEC ? in.order.JEDEC_TEMP : 0.0; }, 10});
    t.push_back(
        {[](const Input& in) { return in.order.KUEHLEN_BEI_ENDE ? double(in.restTemperature) : 0.0; }, 10});
    t.push_back(member(&O::U_S_POS));
    t.push_back(member(&O::I_MAX_POS, 1000));
    t.push_back(member(&O::I_SUM_MAX_POS, 1000));
    t.push_back(member(&O::U_S_NEG));
    t.push_back(member(&O::I_MAX_NEG, 1000));
    t.push_back(member(&O::I_SUM_MAX_NEG, 1000));
    t.push_back(member(&O::U_GATE, 100));
    t.push_back(member(&O::I_GATE_MAX_POS, 100));
    t.push_back(member(&O::I_GATE_MAX_NEG, 100));
    // Time after the first phase; an inconsistent order must not send a negative duration.
    t.push_back({[](const Input& in) {
                     // For example 1000 h total and 10 h first phase give 990 h, sent as 3564000
                     // with factor 3600.
                     return std::max(0.0, double(in.order.DAUER_GESAMT_STD) - in.order.DAUER_1_STD);
                 },
                 3600});
    t.push_back(member(&O::SPEICHERFREQ_1_MIN, 60));
    t.push_back(member(&O::RESTLAUFZEIT, 3600));
    t.push_back(member(&O::SPEICHERFREQ_GESAMT_MIN, 60));
    t.push_back(member(&O::ANZAHLDATENSAETZE));
    t.push_back(member(&O::REGELMODUS));
    // Eight module groups follow, each one entry per position, before the trailing flag and
    // control fields.
    appendModules(t, &O::RTH_POS, 100000);
    appendModules(t, &O::RTH_NEG, 100000);
    appendModules(t, &O::A_POS, 10);
    appendModules(t, &O::A_NEG, 10);
    appendModules(t, &O::B_POS, 10);
    appendModules(t, &O::B_NEG, 10);
    appendModules(t, &O::C_POS, 10);
    appendModules(t, &O::C_NEG, 10);
    t.push_back({[](const Input& in) { return flag(in.order.TREND_BEACHTEN); }, 1});
    t.push_back({[](const Input& in) { return flag(in.order.EINREGELBETRIEB); }, 1});
    // Whole kelvin first, then tenths.
    t.push_back(
        {[](const Input& in) { return in.order.ABBRUCH_DELTAT ? double(Scaled(in.order.DELTAT)) : 0.0; },
         10});
    t.push_back(member(&O::TREND_FAKTOR, 100));
    t.push_back(member(&O::TREND_INTERVALL));
    t.push_back(member(&O::TREND_MAX, 100));
    t.push_back(member(&O::TREND_HYSTERESE, 100));
    t.push_back(member(&O::EINREGELDAUER, 3600));
    t.push_back(member(&O::PID_P, 100));
    t.push_back(member(&O::PID_I, 100));
    t.push_back(member(&O::PID_D, 100));
    t.push_back({[](const Input& in) { return flag(in.order.REGLN_MIT_LUEFTER); }, 1});
    t.push_back(member(&O::NACHREGELN_VERZOEGERUNG, 3600));
    t.push_back(member(&O::T_REGELDIFF_MAX, 10));
    return t;
}

// A function-local static, so the table is built once on first use, and the language makes that
// initialization thread-safe.
const std::vector<NumericField>& table() {
    static const std::vector<NumericField> t = buildTable();
    return t;
}

} // namespace

// Returns whatever RegulatedSetpoint gives for the resolved mode; only the mode lookup can make it
// empty here.
std::optional<double> OrderSetpoint(const htrb::TAuftragskopf& order) {
    const std::optional<htrb::ControlMode> mode = htrb::ControlModeOf(order.REGELMODUS);
    if (!mode) return std::nullopt;
    return htrb::RegulatedSetpoint(order, *mode);
}

// All P flags come first, then all M flags, one character each with no separator.
QByteArray PositionFlags(const htrb::TAuftragskopf& order) {
    QByteArray flags;
    for (bool p : order.P)
        flags.append(p ? '1' : '0');
    for (bool m : order.M)
        flags.append(m ? '1' : '0');
    return flags;
}

// Every numeric field, the last one included, is followed by a comma, so the flag characters come
// straight after a comma and only ';' ends the telegram.
QByteArray StartTelegram(const htrb::TAuftragskopf& order, int restTemperature) {
    const Input in{order, restTemperature};
    QByteArray t("S");
    for (const NumericField& f : table()) {
        t.append(QByteArray::number(Scaled(f.value(in), f.factor)));
        t.append(',');
    }
    t.append(PositionFlags(order));
    t.append(';');
    return t;
}

// Fields before StartField::Positions are kept as the raw integers on the link, not divided back
// by their factors; index 0 of number is not written by this loop.
StartFields DecodeStartTelegram(QByteArrayView body) {
    const FieldList f(body);
    StartFields s;
    for (int i = 1; i < StartField::Positions; ++i)
        s.number[i] = f.integer(i);
    // The field at StartField::Positions holds the flag characters and is kept as bytes.
    s.positions = f.at(StartField::Positions).toByteArray();
    return s;
}

} // namespace protocol
