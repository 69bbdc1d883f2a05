/*
 * Holds the static description of the order editor's fields and two column lists. Each row of
 * kFields gives a group, a caption, one column or a positive/negative pair, an edit kind and
 * optional pattern, range and length data. Rows are grouped by consecutive group name, which is
 * the order EditorFields hands out. kLockedColumns names the trend and PID columns behind the
 * password, and kGateColumns names the gate's columns. The accessors return spans over these
 * namespace-scope arrays, so they stay valid for the whole run.
 */
#include "burndesk/orderfields.h"

#include <algorithm>
#include <iterator>

namespace htrb::desk {

namespace {

using K = EditKind;

// clang-format off
const FieldDesc kFields[] = {
    {"Auftrag", "Mess-Nr.", "MESSNR", nullptr, K::Text, "", false, 0, 0, false, "", false, 20},
    {"Auftrag", "Typ", "TYP", nullptr, K::Text, "", false, 0, 0, false, "", false, 40},
    {"Auftrag", "Bauform", "BAUFORM", nullptr, K::Pick, "", false, 0, 0, false, "", false, 40},
    {"Auftrag", "FAUF/Charge", "BAUNR", nullptr, K::Text, "", false, 0, 0, false, "", false, 20},
    {"Auftrag", "Bearbeiter", "BEDIENER", nullptr, K::Pick, "", false, 0, 0, false, "", false, 40},
    {"Auftrag", "Versuchs-Status", "STATUS", nullptr, K::Pick, "", false, 0, 0, false, "", false, 40},
    {"Auftrag", "Prüfstrang", "STRANG", nullptr, K::Pick, "", false, 0, 0, false, "", false, 20},
    {"Auftrag", "Start geplant", "DATUM", nullptr, K::Date},
    {"Auftrag", "Kommentar", "KOMMENTAR", nullptr, K::Memo, "", false, 0, 0, false, "", false, 2000},
    {"Dauer", "Testdauer (gesamt)", "DAUER_GESAMT_STD", nullptr, K::Number, ",0 h", true, 1, 200000},
    {"Dauer", "Speichern", "SPEICHERFREQ_GESAMT_MIN", nullptr, K::Number, ",0 min", true, 1, 30},
    {"Dauer", "Anlaufphase", "DAUER_1_STD", nullptr, K::Number, ",0 h", true, 1, 1000},
    {"Dauer", "Speichern", "SPEICHERFREQ_1_MIN", nullptr, K::Number, ",0 min", true, 1, 10},
    {"Dauer", "Restdauer", "RESTLAUFZEIT", nullptr, K::Number, ",0.00 h", false, 0, 0, true, "____,__ h"},
    {"Dauer", "Datensätze", "ANZAHLDATENSAETZE", nullptr, K::Number, ",0", false, 0, 0, true, "0"},
    {"Spannung", "U (nom.)", "U_AUFDRUCK_POS", "U_AUFDRUCK_NEG", K::Number, ",0 V"},
    {"Spannung", "% U", "PROZ_AUFDRUCK_POS", "PROZ_AUFDRUCK_NEG", K::Number, ",0 %", true, 0, 100},
    {"Spannung", "U", "U_S_POS", "U_S_NEG", K::Number, ",0 V", false, 0, 0, true, "V"},
    {"Spannung", "I <SUB> max</SUB>", "I_MAX_POS", "I_MAX_NEG", K::Number, ",0.0 mA", true, 0, 300},
    {"Spannung", "I <SUB> max</SUB> sum", "I_SUM_MAX_POS", "I_SUM_MAX_NEG", K::Number, ",0 mA", true, 0, 1000},
    {"Gate", "U<SUB>G</SUB>", "U_GATE", nullptr, K::Number, "0.00 V", true, 0, 100},
    {"Gate", "I<SUB>G</SUB> max", "I_GATE_MAX_POS", "I_GATE_MAX_NEG", K::Number, "0.00 mA", true, 0, 100},
    {"Temperatur", "Spannung ab", "WARTEN_BIS_TEMP", nullptr, K::Check},
    {"Temperatur", "", "VORLAUF_TEMP", nullptr, K::Number, ",0 °C", true, 0, 250, false, "40,0 °C"},
    {"Temperatur", "Abschalten nach JEDEC ", "ABSCHALTEN_JEDEC", nullptr, K::Check},
    {"Temperatur", "", "JEDEC_TEMP", nullptr, K::Number, ",0 °C", true, 0, 100, false, "55,0 °C"},
    {"Temperatur", "Abbruch bei Delta-T >", "ABBRUCH_DELTAT", nullptr, K::Check},
    {"Temperatur", "", "DELTAT", nullptr, K::Number, ",0.0 K", true, 0, 250, false, "0,0 K"},
    {"Temperatur", "Tempregelung mit Lüftern", "REGLN_MIT_LUEFTER", nullptr, K::Check},
    {"Temperatur", "Kühlen nach Ende", "KUEHLEN_BEI_ENDE", nullptr, K::Check},
    {"Temperatur", "Temp.Regelung", "REGELMODUS", nullptr, K::Mode},
    {"Temperatur", "T<sub>c</sub>", "T_CASE", nullptr, K::SetTemp, ",0.0 °C", true, 20, 300, false, "°C"},
    {"Temperatur", "T<sub>j</sub>", "T_JUNCTION", nullptr, K::SetTemp, ",0.0 °C", true, 20, 300, false, "°C"},
    {"Temperatur", "T<sub>d</sub>", "T_DIODE", nullptr, K::SetTemp, ",0.0 °C", true, 20, 300, false, "°C"},
    {"Temperatur", "Einregelbetrieb", "EINREGELBETRIEB", nullptr, K::Check},
    {"Temperatur", "Dauer", "EINREGELDAUER", nullptr, K::Number, ",0.0 h", true, 0, 250, false, "0,0 h"},
    {"Temperatur", "T<SUB>diff</SUB> max", "T_REGELDIFF_MAX", nullptr, K::Number, ",0.0 °C", true, 0, 250, false, "0,0 °C"},
    {"Ices Trend", "beachten ", "TREND_BEACHTEN", nullptr, K::Check},
    {"Ices Trend", "Max", "TREND_MAX", nullptr, K::Number, ",0.0 mA/s", true, 0, 250, false, "0,0 mA/s", true},
    {"Ices Trend", "Faktor", "TREND_FAKTOR", nullptr, K::Number, ",0.0 Ks/mA", true, 0, 250, false, "0,0 Ks/mA", true},
    {"Ices Trend", "Hysterese", "TREND_HYSTERESE", nullptr, K::Number, ",0.0 mA/s", true, 0, 250, false, "0,0 mA/s", true},
    {"Ices Trend", "Intervall", "TREND_INTERVALL", nullptr, K::Number, ",0.0 s", true, 0, 250, false, "0,0 s", true},
    {"Ices Trend", "Nachregel Verzögerung", "NACHREGELN_VERZOEGERUNG", nullptr, K::Number, ",0.0 h", true, 0, 250, false, "0,0 h", true},
    {"PID Regler", "P", "PID_P", nullptr, K::Number, ",0.0", false, 0, 0, false, "0,0", true},
    {"PID Regler", "I", "PID_I", nullptr, K::Number, ",0.0", false, 0, 0, false, "0,0", true},
    {"PID Regler", "D", "PID_D", nullptr, K::Number, ",0.0", false, 0, 0, false, "0,0", true},
};
// clang-format on

const char* const kLockedColumns[] = {"TREND_BEACHTEN",  "TREND_MAX",       "TREND_FAKTOR",
                                      "TREND_HYSTERESE", "TREND_INTERVALL", "NACHREGELN_VERZOEGERUNG",
                                      "PID_P",           "PID_I",           "PID_D"};

// U_GATE is the first column of one "Gate" row, while I_GATE_MAX_POS and I_GATE_MAX_NEG are the
// two columns of another, so a lookup by these names must check both column fields.
const char* const kGateColumns[] = {"U_GATE", "I_GATE_MAX_POS", "I_GATE_MAX_NEG"};

} // namespace

// A linear, case-sensitive comparison against the nine names; the list includes the check field
// TREND_BEACHTEN as well as the trend and PID numbers.
bool IsPidLockedColumn(const QString& column) {
    return std::any_of(std::begin(kLockedColumns), std::end(kLockedColumns),
                       [&](const char* c) { return column == QLatin1String(c); });
}

// The last value of a row is its text length limit, e.g. 20 for MESSNR, which must match
// kMessnrLength and the column width. Rows that stop earlier keep the member defaults, which is 0
// for the limit, the value TextTooLongNotice treats as no limit. The caption "Speichern" occurs
// twice and some number rows after a Check row have an empty caption, so lookups must go by
// column, not caption. For paired rows, the second column is the negative side.
std::span<const FieldDesc> EditorFields() {
    return kFields;
}
std::span<const char* const> PidLockedColumns() {
    return kLockedColumns;
}
std::span<const char* const> GateColumns() {
    return kGateColumns;
}

} // namespace htrb::desk
