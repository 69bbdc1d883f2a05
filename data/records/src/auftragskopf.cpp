/*
 * Builds, once, a table that pairs each AUFTRAEGE column name with its OrderKind and a pointer to
 * the TAuftragskopf member, or to one element of a per-position array, and reads and writes order
 * fields through that table. A column lookup compares without case and returns the first match.
 * Numeric access turns flags into 0/1 and the status into its code, and text access reaches only
 * text members. A field asked for a kind it does not have reads as 0 or empty, and a write of that
 * kind is ignored. SetpointOf picks the set-temperature column and member for a control mode.
 */
#include "records/auftragskopf.h"

#include <vector>

namespace htrb {
namespace {

using H = TAuftragskopf;

// Entries are kept in the order they are added, and that is the order OrderFields returns.
struct Builder {
    std::vector<OrderField> t;

    void add(const char* column, OrderKind kind, OrderMember member) {
        t.push_back({QString::fromLatin1(column), kind, member});
    }
    // Adds nine columns for one per-position array, with the position written as two digits:
    // prefix "RTH_" and suffix "_NEG" give RTH_01_NEG … RTH_09_NEG. Column number i+1 maps to
    // element i.
    template <class Array>
    void positions(const char* prefix, const char* suffix, OrderKind kind, Array H::*values) {
        for (int i = 0; i < kPositions; ++i) {
            const QString column = QString::fromLatin1(prefix) +
                                   QStringLiteral("%1").arg(i + 1, 2, 10, QChar('0')) +
                                   QString::fromLatin1(suffix);
            t.push_back({column, kind, OrderPosMember{values, i}});
        }
    }
};

std::vector<OrderField> buildTable() {
    using K = OrderKind;
    Builder b;
    b.add("AUFTRAGKEY", K::Integer, &H::AUFTRAGKEY);
    b.add("MESSNR", K::Text, &H::MESSNR);
    b.add("TYP", K::Text, &H::TYP);
    b.add("BAUNR", K::Text, &H::BAUNR);
    b.add("BAUFORM", K::Text, &H::BAUFORM);
    b.add("BEDIENER", K::Text, &H::BEDIENER);
    b.add("DATUM", K::Date, &H::DATUM);
    // The member holds the state, but the Status kind tells the reader that the column holds its
    // text.
    b.add("STATUS", K::Status, &H::Status);
    b.add("STRANG", K::Text, &H::STRANG);
    b.add("DATENPFAD", K::Text, &H::DATENPFAD);
    b.add("KOMMENTAR", K::Text, &H::KOMMENTAR);
    // Stored as the raw integer; ControlModeOf decides elsewhere whether the number is a valid
    // mode.
    b.add("REGELMODUS", K::Integer, &H::REGELMODUS);
    b.add("TREND_BEACHTEN", K::Flag, &H::TREND_BEACHTEN);
    b.add("TREND_FAKTOR", K::Float, &H::TREND_FAKTOR);
    b.add("TREND_HYSTERESE", K::Float, &H::TREND_HYSTERESE);
    b.add("TREND_MAX", K::Float, &H::TREND_MAX);
    b.add("TREND_INTERVALL", K::Float, &H::TREND_INTERVALL);
    b.add("NACHREGELN_VERZOEGERUNG", K::Float, &H::NACHREGELN_VERZOEGERUNG);
    b.add("EINREGELBETRIEB", K::Flag, &H::EINREGELBETRIEB);
    b.add("EINREGELDAUER", K::Float, &H::EINREGELDAUER);
    b.add("REGLN_MIT_LUEFTER", K::Flag, &H::REGLN_MIT_LUEFTER);
    b.add("ABBRUCH_DELTAT", K::Flag, &H::ABBRUCH_DELTAT);
    b.add("DELTAT", K::Float, &H::DELTAT);
    b.add("T_REGELDIFF_MAX", K::Float, &H::T_REGELDIFF_MAX);
    b.add("PID_P", K::Float, &H::PID_P);
    b.add("PID_I", K::Float, &H::PID_I);
    b.add("PID_D", K::Float, &H::PID_D);
    b.add("T_CASE", K::Float, &H::T_CASE);
    b.add("T_DIODE", K::Float, &H::T_DIODE);
    b.add("T_JUNCTION", K::Float, &H::T_JUNCTION);
    b.add("U_AUFDRUCK_POS", K::Float, &H::U_AUFDRUCK_POS);
    b.add("PROZ_AUFDRUCK_POS", K::Float, &H::PROZ_AUFDRUCK_POS);
    b.add("I_MAX_POS", K::Float, &H::I_MAX_POS);
    b.add("I_SUM_MAX_POS", K::Float, &H::I_SUM_MAX_POS);
    b.add("U_S_POS", K::Float, &H::U_S_POS);
    b.add("U_AUFDRUCK_NEG", K::Float, &H::U_AUFDRUCK_NEG);
    b.add("PROZ_AUFDRUCK_NEG", K::Float, &H::PROZ_AUFDRUCK_NEG);
    b.add("I_MAX_NEG", K::Float, &H::I_MAX_NEG);
    b.add("I_SUM_MAX_NEG", K::Float, &H::I_SUM_MAX_NEG);
    b.add("U_S_NEG", K::Float, &H::U_S_NEG);
    b.add("WARTEN_BIS_TEMP", K::Flag, &H::WARTEN_BIS_TEMP);
    b.add("VORLAUF_TEMP", K::Float, &H::VORLAUF_TEMP);
    b.add("ABSCHALTEN_JEDEC", K::Flag, &H::ABSCHALTEN_JEDEC);
    b.add("JEDEC_TEMP", K::Float, &H::JEDEC_TEMP);
    b.add("KUEHLEN_BEI_ENDE", K::Flag, &H::KUEHLEN_BEI_ENDE);
    b.positions("N", "", K::Text, &H::N);
    b.positions("P", "", K::Flag, &H::P);
    b.positions("M", "", K::Flag, &H::M);
    b.positions("RTH_", "_NEG", K::Float, &H::RTH_NEG);
    b.positions("RTH_", "_POS", K::Float, &H::RTH_POS);
    b.positions("A_", "_POS", K::Float, &H::A_POS);
    b.positions("A_", "_NEG", K::Float, &H::A_NEG);
    b.positions("B_", "_POS", K::Float, &H::B_POS);
    b.positions("B_", "_NEG", K::Float, &H::B_NEG);
    b.positions("C_", "_POS", K::Float, &H::C_POS);
    b.positions("C_", "_NEG", K::Float, &H::C_NEG);
    b.add("U_GATE", K::Float, &H::U_GATE);
    b.add("I_GATE_MAX_NEG", K::Float, &H::I_GATE_MAX_NEG);
    b.add("I_GATE_MAX_POS", K::Float, &H::I_GATE_MAX_POS);
    b.add("DAUER_1_STD", K::Integer, &H::DAUER_1_STD);
    b.add("SPEICHERFREQ_1_MIN", K::Integer, &H::SPEICHERFREQ_1_MIN);
    b.add("SPEICHERFREQ_GESAMT_MIN", K::Integer, &H::SPEICHERFREQ_GESAMT_MIN);
    b.add("DAUER_GESAMT_STD", K::Integer, &H::DAUER_GESAMT_STD);
    b.add("ANZAHLDATENSAETZE", K::Integer, &H::ANZAHLDATENSAETZE);
    b.add("RESTLAUFZEIT", K::Float, &H::RESTLAUFZEIT);
    return b.t;
}

// Merges lambdas into one visitor, so std::visit picks the branch by member-pointer type. The
// deduction guide allows Overload{…} to be written without template arguments.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

} // namespace

std::span<const OrderField> OrderFields() {
    // A function-local static: it is built on the first call, and every call returns a span over
    // the same vector, which stays valid for the whole program.
    static const std::vector<OrderField> table = buildTable();
    return table;
}

// Linear scan that returns null when no column matches, for example TEMP_IN_STUFEN, which has no
// field.
const OrderField* FindOrderField(const QString& column) {
    for (const OrderField& f : OrderFields())
        if (f.column.compare(column, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// Each member type maps to a double. int32 values are widened, plain and per-position flags become
// 1.0 or 0.0, and the status becomes its OrderStatusCode. Text members and device names read as 0.
double OrderNumber(const TAuftragskopf& h, const OrderField& f) {
    auto posNumber = [&](const OrderPosMember& p) {
        return std::visit(Overload{[](PosTexts H::*) { return 0.0; },
                                   [&](PosFlags H::*m) { return (h.*m)[p.index] ? 1.0 : 0.0; },
                                   [&](PosValues H::*m) { return (h.*m)[p.index]; }},
                          p.values);
    };
    return std::visit(Overload{[&](int32_t H::*m) { return double(h.*m); },
                               [&](bool H::*m) { return (h.*m) ? 1.0 : 0.0; },
                               [&](double H::*m) { return h.*m; }, [](QString H::*) { return 0.0; },
                               [&](OrderStatus H::*m) { return double(OrderStatusCode(h.*m)); }, posNumber},
                      f.member);
}

// The inverse of OrderNumber. Integers are truncated by int32_t(value), so 2.9 becomes 2. A flag
// becomes true only for exactly 1, so 0.5 or 2 give false. A status code outside the table reads
// as the first state through OrderStatusOf, and text members stay unchanged.
void SetOrderNumber(TAuftragskopf& h, const OrderField& f, double value) {
    auto setPos = [&](const OrderPosMember& p) {
        std::visit(Overload{[](PosTexts H::*) {}, [&](PosFlags H::*m) { (h.*m)[p.index] = value == 1; },
                            [&](PosValues H::*m) { (h.*m)[p.index] = value; }},
                   p.values);
    };
    std::visit(Overload{[&](int32_t H::*m) { h.*m = int32_t(value); }, [&](bool H::*m) { h.*m = value == 1; },
                        [&](double H::*m) { h.*m = value; }, [](QString H::*) {},
                        [&](OrderStatus H::*m) { h.*m = OrderStatusOf(int(value)); }, setPos},
               f.member);
}

// Only plain text members and the device-name positions give text; every other field gives an
// empty string.
QString OrderText(const TAuftragskopf& h, const OrderField& f) {
    if (auto m = std::get_if<QString H::*>(&f.member)) return h.**m;
    if (auto p = std::get_if<OrderPosMember>(&f.member))
        if (auto m = std::get_if<PosTexts H::*>(&p->values)) return (h.**m)[p->index];
    return {};
}

// Device names are cut to kDutNameLength (20) characters, while plain text members are stored in
// full. A write to a field that is not text does nothing.
void SetOrderText(TAuftragskopf& h, const OrderField& f, const QString& value) {
    if (auto m = std::get_if<QString H::*>(&f.member)) h.** m = value;
    if (auto p = std::get_if<OrderPosMember>(&f.member))
        if (auto m = std::get_if<PosTexts H::*>(&p->values)) (h.**m)[p->index] = value.left(kDutNameLength);
}

const ModeSetpoint& SetpointOf(ControlMode mode) {
    // In code order of the modes.
    static const ModeSetpoint kSetpoints[kControlModeCount] = {
        {"T_CASE", "T<sub>c</sub>", &H::T_CASE},
        {"T_JUNCTION", "T<sub>j</sub>", &H::T_JUNCTION},
        {"T_DIODE", "T<sub>d</sub>", &H::T_DIODE},
    };
    // ControlModeCode(Junction) is 1, which selects the T_JUNCTION row.
    return kSetpoints[ControlModeCode(mode)];
}

double RegulatedSetpoint(const TAuftragskopf& h, ControlMode mode) {
    // Reads the order through the member pointer of the mode's row, so Diode reads h.T_DIODE.
    return h.*SetpointOf(mode).member;
}

} // namespace htrb
