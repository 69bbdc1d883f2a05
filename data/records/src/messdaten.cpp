/*
 * Describes each measurement value as a field: its parameter name, column name, kind, and a
 * pointer to its TMessdaten member or to one element of a per-position array. buildTable fills the
 * list once, on the first MessFields call. Every accessor takes a field from that list and reaches
 * the record through std::visit on the member variant. The list's order, names and member pointers
 * are therefore the single place that ties records to columns.
 */
#include "records/messdaten.h"

#include <vector>

namespace htrb {
namespace {

using M = TMessdaten;

void addScalar(std::vector<MessField>& t, const char* param, const char* column, MessKind kind,
               MessMember member) {
    t.push_back({QString::fromLatin1(param), QString::fromLatin1(column), kind, member});
}

// Nine fields "<prefix>01" … "<prefix>09"; the column is the upper-cased parameter name.
void addPositions(std::vector<MessField>& t, const char* prefix, PosValues M::*values) {
    for (int i = 0; i < kPositions; ++i) {
        const QString param =
            QString::fromLatin1(prefix) + QStringLiteral("%1").arg(i + 1, 2, 10, QChar('0'));
        // PosMember keeps the array member and the zero-based index i, while the name counts from
        // 01.
        t.push_back({param, param.toUpper(), MessKind::Float, PosMember{values, i}});
    }
}

// Order matters, and the tests pin positions such as 9 for "TC_01". The list is 9 scalars, 72
// position fields, 8 scalars and 54 position fields, 143 entries in all.
std::vector<MessField> buildTable() {
    std::vector<MessField> t;
    t.reserve(kMessFieldCount);
    addScalar(t, "AUFTRAGKEY", "AUFTRAGKEY", MessKind::Integer, &M::AUFTRAGKEY);
    addScalar(t, "SATZNR", "SATZNR", MessKind::Integer, &M::SATZNR);
    addScalar(t, "ZEITPUNKT", "ZEITPUNKT", MessKind::DateTime, &M::ZEITPUNKT);
    addScalar(t, "ZEIT_STD", "ZEIT_STD", MessKind::Float, &M::ZEIT_STD);
    addScalar(t, "STATUS", "STATUS", MessKind::Text, &M::STATUS);
    addScalar(t, "EREIGNIS", "EREIGNIS", MessKind::Text, &M::EREIGNIS);
    // Parameter name and column differ here; FindMessField accepts either.
    addScalar(t, "RegelModus", "REGELMODUS", MessKind::Integer, &M::RegelModus);
    addScalar(t, "Trend", "TRENDBEACHTEN", MessKind::Flag, &M::Trend);
    addScalar(t, "Einregeln", "EINREGELBETRIEB", MessKind::Flag, &M::Einregeln);
    addPositions(t, "TC_", &M::TC);
    addPositions(t, "TCSoll_", &M::TCSoll);
    addPositions(t, "Td_neg_", &M::Td_neg);
    addPositions(t, "Td_pos_", &M::Td_pos);
    addPositions(t, "TJ_neg_", &M::Tj_neg);
    addPositions(t, "TJ_pos_", &M::Tj_pos);
    addPositions(t, "I_RRM_", &M::I_RRM);
    addPositions(t, "I_DRM_", &M::I_DRM);
    addScalar(t, "I_DRM_SUM", "I_DRM_SUM", MessKind::Float, &M::I_DRM_SUM);
    addScalar(t, "I_RRM_SUM", "I_RRM_SUM", MessKind::Float, &M::I_RRM_SUM);
    addScalar(t, "U_DRM", "U_DRM", MessKind::Float, &M::U_DRM);
    addScalar(t, "U_RRM", "U_RRM", MessKind::Float, &M::U_RRM);
    addScalar(t, "I_Mon_Pos", "I_MON_POS", MessKind::Float, &M::I_Mon_Pos);
    addScalar(t, "I_Mon_Neg", "I_MON_NEG", MessKind::Float, &M::I_Mon_Neg);
    addScalar(t, "U_Mon_Pos", "U_MON_POS", MessKind::Float, &M::U_Mon_Pos);
    addScalar(t, "U_Mon_Neg", "U_MON_NEG", MessKind::Float, &M::U_Mon_Neg);
    addPositions(t, "IG_pos_", &M::Ig_pos);
    addPositions(t, "IG_neg_", &M::Ig_neg);
    addPositions(t, "uG_pos_", &M::ug_pos);
    addPositions(t, "uG_neg_", &M::ug_neg);
    addPositions(t, "ITrend_pos_", &M::ITrend_pos);
    addPositions(t, "ITrend_neg_", &M::ITrend_neg);
    return t;
}

template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

} // namespace

std::span<const MessField> MessFields() {
    // Built once and never changed, so the span and the pointers FindMessField returns stay valid
    // for the rest of the program.
    static const std::vector<MessField> table = buildTable();
    return table;
}

// Linear scan that returns the first field whose column or parameter name matches, ignoring case,
// or nullptr when none does.
const MessField* FindMessField(const QString& name) {
    for (const MessField& f : MessFields())
        if (f.column.compare(name, Qt::CaseInsensitive) == 0 ||
            f.param.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

double MessNumber(const TMessdaten& r, const MessField& f) {
    // Text members have no number and read as 0; integers and flags widen to double.
    return std::visit(Overload{[&](int32_t M::*m) { return double(r.*m); },
                               [&](bool M::*m) { return (r.*m) ? 1.0 : 0.0; },
                               [&](double M::*m) { return r.*m; }, [](QString M::*) { return 0.0; },
                               [&](PosMember p) { return (r.*p.values)[p.index]; }},
                      f.member);
}

void SetMessNumber(TMessdaten& r, const MessField& f, double value) {
    // Integers take the value truncated toward zero. A flag becomes true only for exactly 1, so 2
    // or -1 clear it. Text members are left untouched.
    std::visit(Overload{[&](int32_t M::*m) { r.*m = int32_t(value); }, [&](bool M::*m) { r.*m = value == 1; },
                        [&](double M::*m) { r.*m = value; }, [](QString M::*) {},
                        [&](PosMember p) { (r.*p.values)[p.index] = value; }},
               f.member);
}

QString MessText(const TMessdaten& r, const MessField& f) {
    if (auto m = std::get_if<QString M::*>(&f.member)) return r.**m;
    return {};
}

void SetMessText(TMessdaten& r, const MessField& f, const QString& value) {
    if (auto m = std::get_if<QString M::*>(&f.member)) r.** m = value;
}

// Copy with EREIGNIS and STATUS cut to their stored lengths; shorter texts are kept whole.
TMessdaten AsStored(const TMessdaten& r) {
    TMessdaten stored = r;
    stored.EREIGNIS = r.EREIGNIS.left(kEreignisLength);
    stored.STATUS = r.STATUS.left(kRecordStatusLength);
    return stored;
}

} // namespace htrb
