/*
 * Turns a column name into a German caption for display. OrderColumnCaption trims and upper-cases
 * the name, then looks for an exact match in kCaptions. Failing that, it splits per-position names
 * into prefix, two-digit position and optional side, and fills the matching kPositionCaptions
 * template. A name that neither table covers comes back exactly as passed in.
 */
#include "records/captions.h"

#include <QRegularExpression>

namespace htrb {
namespace {

// clang-format off
const struct {
    // Upper-case column name, compared against the trimmed, upper-cased input.
    const char* column;
    const char* caption;
} kCaptions[] = {
    {"AUFTRAGKEY", "Auftragsschlüssel"},        {"MESSNR", "Mess-Nr."},
    {"TYP", "Typ"},                              {"BAUNR", "Bau-Nr."},
    {"BAUFORM", "Bauform"},                      {"BEDIENER", "Bearbeiter"},
    {"DATUM", "Start geplant"},                  {"STATUS", "Versuchs-Status"},
    {"STRANG", "Prüfstrang"},                    {"DATENPFAD", "Datenpfad"},
    {"KOMMENTAR", "Kommentar"},                  {"REGELMODUS", "Temperaturregelung"},
    {"TREND_BEACHTEN", "Ices-Trend beachten"},   {"TREND_FAKTOR", "Ices-Trend Faktor [Ks/mA]"},
    {"TREND_HYSTERESE", "Ices-Trend Hysterese [mA/s]"}, {"TREND_MAX", "Ices-Trend max [mA/s]"},
    {"TREND_INTERVALL", "Ices-Trend Intervall [s]"},
    {"NACHREGELN_VERZOEGERUNG", "Nachregel-Verzögerung [h]"},
    {"EINREGELBETRIEB", "Einregelbetrieb"},      {"EINREGELDAUER", "Einregeldauer [h]"},
    {"REGLN_MIT_LUEFTER", "Temperaturregelung mit Lüftern"},
    {"ABBRUCH_DELTAT", "Abbruch bei Delta-T"},   {"DELTAT", "Delta-T [K]"},
    {"T_REGELDIFF_MAX", "Tdiff max [°C]"},       {"PID_P", "PID-Regler P"},
    {"PID_I", "PID-Regler I"},                   {"PID_D", "PID-Regler D"},
    {"T_CASE", "Sollwert Tc [°C]"},              {"T_DIODE", "Sollwert Td [°C]"},
    {"T_JUNCTION", "Sollwert Tj [°C]"},
    {"U_AUFDRUCK_POS", "Nennspannung Seite + [V]"}, {"U_AUFDRUCK_NEG", "Nennspannung Seite - [V]"},
    {"PROZ_AUFDRUCK_POS", "Anteil der Nennspannung Seite + [%]"},
    {"PROZ_AUFDRUCK_NEG", "Anteil der Nennspannung Seite - [%]"},
    {"U_S_POS", "Sperrspannung Seite + [V]"},    {"U_S_NEG", "Sperrspannung Seite - [V]"},
    {"I_MAX_POS", "I max Seite + [mA]"},         {"I_MAX_NEG", "I max Seite - [mA]"},
    {"I_SUM_MAX_POS", "I max Summe Seite + [mA]"}, {"I_SUM_MAX_NEG", "I max Summe Seite - [mA]"},
    {"WARTEN_BIS_TEMP", "Spannung erst ab Vorlauftemperatur"}, {"VORLAUF_TEMP", "Vorlauftemperatur [°C]"},
    {"ABSCHALTEN_JEDEC", "Abschalten nach JEDEC"}, {"JEDEC_TEMP", "JEDEC-Temperatur [°C]"},
    {"KUEHLEN_BEI_ENDE", "Kühlen nach Ende"},    {"U_GATE", "Gatespannung UG [V]"},
    {"I_GATE_MAX_POS", "IG max Seite + [mA]"},   {"I_GATE_MAX_NEG", "IG max Seite - [mA]"},
    {"DAUER_1_STD", "Anlaufphase [h]"},          {"SPEICHERFREQ_1_MIN", "Speicherintervall Anlaufphase [min]"},
    {"SPEICHERFREQ_GESAMT_MIN", "Speicherintervall [min]"}, {"DAUER_GESAMT_STD", "Testdauer gesamt [h]"},
    {"ANZAHLDATENSAETZE", "Datensätze"},         {"RESTLAUFZEIT", "Restdauer [h]"},
    {"TEMP_IN_STUFEN", "Temperatur in Stufen"},  {"RAMPE_VOLT_PRO_SEC", "Spannungsrampe [V/s]"},
    {"SPANNUNGS_RAMPE", "Spannungsrampe"},
};
// The per-position columns: N01, P01, M01, RTH_01_POS, A_01_NEG, …
const struct {
    // Compared with the pattern's first capture, which keeps the trailing underscore when the name
    // has one, so the key is "RTH_" and not "RTH".
    const char* prefix;
    const char* caption; // %1: the position, %2: the side's words
} kPositionCaptions[] = {
    {"N", "Prüfling Pos. %1"},
    {"P", "Pos. %1 Seite + belegt"},
    {"M", "Pos. %1 Seite - belegt"},
    {"RTH_", "Rth,j,c Pos. %1%2 [K/W]"},
    {"A_", "Koeffizient A Pos. %1%2 [K/V²]"},
    {"B_", "Koeffizient B Pos. %1%2 [K/V]"},
    {"C_", "Koeffizient C Pos. %1%2 [°C]"},
};
// clang-format on

} // namespace

QString OrderColumnCaption(const QString& column) {
    const QString c = column.trimmed().toUpper();
    for (const auto& e : kCaptions)
        if (c == QLatin1String(e.column)) return QString::fromUtf8(e.caption);
    // Static, so it is compiled once. Letters plus at most one underscore, exactly two digits,
    // then an optional side: "RTH_01_POS" splits into "RTH_", "01" and "_POS", while "N03" gives
    // "N", "03" and nothing.
    static const QRegularExpression positional(QStringLiteral("^([A-Z]+_?)(\\d\\d)(_POS|_NEG)?$"));
    const QRegularExpressionMatch m = positional.match(c);
    if (m.hasMatch()) {
        // Two digits give 0 to 99. A position of "00" yields 0, which the position >= 1 test
        // rejects, so that name falls through to the unchanged return.
        const int position = m.captured(2).toInt();
        const QString side = m.captured(3) == QLatin1String("_POS")   ? QStringLiteral(" Seite +")
                             : m.captured(3) == QLatin1String("_NEG") ? QStringLiteral(" Seite -")
                                                                      : QString();
        for (const auto& e : kPositionCaptions)
            if (m.captured(1) == QLatin1String(e.prefix) && position >= 1) {
                // arg fills only %1, the lowest placeholder, and leaves %2 for the next step. For
                // "RTH_01_POS" this gives "Rth,j,c Pos. 1%2 [K/W]" and then "Rth,j,c Pos. 1 Seite
                // + [K/W]".
                const QString text = QString::fromUtf8(e.caption).arg(position);
                // Templates without %2, those for N, P and M, are returned as they are, so a side
                // on such a name is dropped.
                return text.contains(QLatin1String("%2")) ? text.arg(side) : text;
            }
    }
    // The original string, not c, so an unknown "unbekannt_1" stays lower-case and keeps its
    // spaces.
    return column;
}

} // namespace htrb
