/*
 * Stateless helpers that turn plain inputs into board content: German number text, the value-cell,
 * order-field, check-box and manual-field tables, state label colours, button enabling and the
 * state-file key. Each table is a function-local static built on its first call and returned by
 * reference, so callers such as showStatusValues, readSettings and loadManualValues walk the same
 * vectors every time. Only those tables persist between calls; every other function computes its
 * result from its arguments alone.
 */
#include "strand/board.h"

#include <records/datetime.h>
#include <records/texts.h>

#include <QLocale>

namespace burnline {

// Negative decimals are clamped to zero, and a unit is added after one space; in the German locale
// FormatNumber(1234.5, 1, "°C") gives "1.234,5 °C", with '.' grouping and ',' as decimal sign.
QString FormatNumber(double value, int decimals, const QString& unit) {
    static const QLocale german(QLocale::German, QLocale::Germany);
    const QString number = german.toString(value, 'f', std::max(0, decimals));
    return unit.isEmpty() ? number : number + u' ' + unit;
}

// ---- value cells ----

const std::vector<TValueRow>& ValueRows() {
    using S = protocol::StatusAnswer;
    // Each row holds the StatusAnswer array member, a cell-name pattern with %1 for the module,
    // the decimals (or a sentinel that showStatusValues swaps for the current setting) and the
    // highlight base. Rows sharing a base, such as idrm, igpos and ugpos on 100, all light up at
    // the same module for one highlight code.
    static const std::vector<TValueRow> rows{
        {&S::tc, "t%1", 1, 0},
        {&S::iDrm, "idrm%1", kIDrmDecimals, 100},
        {&S::iRrm, "irrm%1", kIRrmDecimals, 200},
        {&S::igPos, "igpos_0%1", 2, 100},
        {&S::igNeg, "igneg_0%1", 2, 200},
        {&S::ugPos, "ugpos_0%1", 2, 100},
        {&S::ugNeg, "ugneg_0%1", 2, 200},
        {&S::tjPos, "tj%1pos", 1, 0},
        {&S::tjNeg, "tj%1neg", 1, 0},
        {&S::tdPos, "td%1pos", 1, 0},
        {&S::tdNeg, "td%1neg", 1, 0},
    };
    return rows;
}

QString CellName(const TValueRow& row, int module) {
    // The module number fills %1 in the pattern, so "igpos_0%1" with module 3 gives "igpos_03",
    // and "tj%1pos" with module 3 gives "tj3pos".
    return QString::fromLatin1(row.pattern).arg(module);
}

// ---- labels ----

QString ActiveControlText(htrb::ControlMode mode) {
    // Case and any value not listed fall through to the Tc text below.
    switch (mode) {
    case htrb::ControlMode::Junction:
        return QStringLiteral("Tj-Regelung aktiv");
    case htrb::ControlMode::Diode:
        return QStringLiteral("Td-Regelung aktiv");
    case htrb::ControlMode::Case:
        break;
    }
    return QStringLiteral("Tc-Regelung aktiv");
}

// The label starts as a copy of the previous one, so HvMode keeps the old text and colour, and
// height is never changed here. Standby is olive only while the order is in PreRun, and
// InOperation turns yellow with the after-run text once the order reaches AfterRun.
TStateLabel PlantStateLabel(const TStateLabel& previous, protocol::PlantState plant,
                            protocol::OrderState order) {
    using P = protocol::PlantState;
    const QColor silver(192, 192, 192), olive(128, 128, 0), lime(0, 255, 0);
    const bool afterRun = order == protocol::OrderState::AfterRun;
    TStateLabel label = previous;
    switch (plant) {
    case P::Standby:
        label.text = QStringLiteral("Standby");
        label.background = order == protocol::OrderState::PreRun ? olive : silver;
        break;
    case P::InOperation:
        label.text = afterRun ? QStringLiteral("Nachlauf (Abschaltkrit.)") : QStringLiteral("AKTIV");
        label.background = afterRun ? QColor(Qt::yellow) : lime;
        break;
    case P::Interruption:
        label.text = QStringLiteral("Unterbrechung");
        label.background = Qt::yellow;
        break;
    case P::Malfunction:
        label.text = QStringLiteral("Störung");
        label.background = Qt::red;
        break;
    case P::HvMode: // keeps what the label showed
        break;
    }
    return label;
}

// Every existing cell is disabled but keeps its text, while the strand cells are created by
// operator[] if absent and reset to "-,-".
void MarkCellsStale(TBoard& board) {
    for (auto it = board.cells.begin(); it != board.cells.end(); ++it)
        it->enabled = false;
    for (const QString& name : StrandCells()) {
        TCell& c = board.cells[name];
        c.enabled = false;
        c.text = QStringLiteral("-,-");
    }
}

// ---- enabling ----

TControls ComputeControls(const TControlInputs& in) {
    // HV mode clears every flag except HV_Btn and EdHVTemp, which instead need the controller to
    // hold no order and no start to be pending. Loading needs an order state no later than
    // Released, and usestartzeitpunkt needs selector text together with either an enabled start
    // button or a pending start.
    TControls c;
    c.LookupAuftrag =
        in.online && !in.hvMode && int(in.orderState) <= int(protocol::OrderState::Released) && !in.pending;
    c.StartAuftragBtn = in.online && !in.hvMode && !in.running && in.currentKey >= 1 && !in.pending;
    c.usestartzeitpunkt = !in.hvMode && (c.StartAuftragBtn || in.pending) && in.selectorText;
    c.FortsetzenBtn = c.AbmeldenBtn = c.MBtn = !in.hvMode && in.holdsOrder && !in.running;
    c.StopBtn = c.Stop_JEDECBtn = in.online && !in.hvMode;
    c.EinstellenBtn = c.manualFields = in.online && !in.hvMode && !in.holdsOrder && !in.pending;
    c.HV_Btn = c.EdHVTemp = in.online && !in.holdsOrder && !in.pending;
    // While the last records are fetched, nothing may load, continue or clear the controller.
    if (in.loggingOff)
        c.StartAuftragBtn = c.usestartzeitpunkt = c.FortsetzenBtn = c.AbmeldenBtn = c.MBtn = false;
    return c;
}

// ---- equipment state ----

QString StateKey(bool online, int controllerKey, protocol::PlantState plant, protocol::OrderState order,
                 bool pending) {
    using P = protocol::PlantState;
    using O = protocol::OrderState;
    // Offline takes priority over everything else. With a controller order key, the plant state
    // decides first, and a Standby plant is then split by order state. HvMode yields an empty key,
    // which WriteStateFile turns into an empty code.
    if (!online) return QStringLiteral("Offline");
    if (controllerKey != 0) {
        switch (plant) {
        case P::InOperation:
            return order == O::Released ? QStringLiteral("test") : QStringLiteral("Working");
        case P::Interruption:
            return QStringLiteral("Nachlauf");
        case P::Malfunction:
            return QStringLiteral("Fail");
        case P::HvMode:
            return {};
        case P::Standby:
            break;
        }
        if (order == O::Created) return QStringLiteral("standby_idle");
        if (order == O::Released) return QStringLiteral("test");
        if (protocol::Stopped(order)) return QStringLiteral("standby_stopped");
        if (order == O::Finished) return QStringLiteral("standby_beendet");
        // Order states not matched above, in a standby plant with a controller order, count as
        // working.
        return QStringLiteral("Working");
    }
    // Without a controller order, only a released order in operation counts as a test; otherwise
    // the choice depends on whether a start is pending.
    if (plant == P::InOperation && order == O::Released) return QStringLiteral("test");
    return pending ? QStringLiteral("Versuch_wartet") : QStringLiteral("keine_Versuch");
}

// Each state key comes with its default code; readSettings lets the UZQStatus_Texte section
// override each key.
const std::vector<TStateKeyDefault>& StateKeyDefaults() {
    static const std::vector<TStateKeyDefault> keys{
        {"Offline", "NC"},
        {"keine_Versuch", "SB"},
        {"Versuch_wartet", "SB"},
        {"standby_idle", "SB"},
        {"test", "EN"},
        {"standby_stopped", "UD"},
        {"standby_beendet", "SB"},
        {"Working", "PR"},
        {"Nachlauf", "UD"},
        {"Fail", "SB"},
    };
    return keys;
}

// ---- order information ----

namespace {
using H = htrb::TAuftragskopf;

QString dateText(const H& h) {
    // A DATUM of zero means no start date, so the field is left blank rather than showing a
    // converted zero.
    if (h.DATUM == 0) return {};
    return htrb::NumberToDateTime(h.DATUM).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}
QString modeText(const H& h) {
    const std::optional<htrb::ControlMode> mode = htrb::ControlModeOf(h.REGELMODUS);
    // A REGELMODUS that ControlModeOf does not recognise gives an empty text.
    return mode ? htrb::ControlModeText(*mode) : QString();
}
} // namespace

const std::vector<TOrderField>& OrderTextFields() {
    // Each entry pairs a board cell name and its caption with a formatter that reads one
    // order-header field.
    static const std::vector<TOrderField> fields{
        {"AnzVersuchsnr", "Mess-Nr. ", [](const H& h) { return h.MESSNR; }},
        {"Anztyp", "Typ ", [](const H& h) { return h.TYP; }},
        {"AnzBediener", "Bearbeiter ", [](const H& h) { return h.BEDIENER; }},
        {"AnzDatum", "Start ", dateText},
        {"AnzFAUF", "FAUF ", [](const H& h) { return h.BAUNR; }},
        {"AnzLaufzeit", "Dauer ", [](const H& h) { return FormatNumber(h.DAUER_GESAMT_STD, 0, "h"); }},
        {"AnzSpeichern", "Cycle ",
         [](const H& h) { return FormatNumber(h.SPEICHERFREQ_GESAMT_MIN, 0, "min"); }},
        {"AnzRestlaufzeit", "Restdauer", [](const H& h) { return FormatNumber(h.RESTLAUFZEIT, 1, "h"); }},
        {"AnzAnzDatensaetze", "Datensätze", [](const H& h) { return FormatNumber(h.ANZAHLDATENSAETZE, 0); }},
        {"AnzVorlauftemp", "", [](const H& h) { return FormatNumber(h.VORLAUF_TEMP, 0, "°C"); }},
        {"Anzabschalttemp", "", [](const H& h) { return FormatNumber(h.JEDEC_TEMP, 0, "°C"); }},
        {"AnzDelta", "", [](const H& h) { return FormatNumber(h.DELTAT, 1, "K"); }},
        {"AnzTrendIntervall", "Interval", [](const H& h) { return FormatNumber(h.TREND_INTERVALL, 1, "s"); }},
        {"AnzTrendFaktor", "Faktor", [](const H& h) { return FormatNumber(h.TREND_FAKTOR, 1, "Ks/mA"); }},
        {"AnzTrendMax", "Max", [](const H& h) { return FormatNumber(h.TREND_MAX, 1, "mA/s"); }},
        {"AnzTrendHyst", "Hyst.", [](const H& h) { return FormatNumber(h.TREND_HYSTERESE, 1, "mA/s"); }},
        {"Anztempregelung", "Modus", modeText},
        {"anzVerzoegerung", "Nachregel Verzögerung",
         [](const H& h) { return FormatNumber(h.NACHREGELN_VERZOEGERUNG, 1, "h"); }},
        {"AnzPID_P", "PID P", [](const H& h) { return FormatNumber(h.PID_P, 1); }},
        {"AnzPID_I", "PID I", [](const H& h) { return FormatNumber(h.PID_I, 1); }},
        {"ANzPID_D", "PID D", [](const H& h) { return FormatNumber(h.PID_D, 1); }},
    };
    return fields;
}

const std::vector<TOrderCheck>& OrderCheckFields() {
    // Each check links a board cell and its caption to an order-header member pointer.
    static const std::vector<TOrderCheck> checks{
        {"AnzSpannungbeiTemp", "Spannung bei", &H::WARTEN_BIS_TEMP},
        {"anzJEDEC", "Abschalten nach JEDEC", &H::ABSCHALTEN_JEDEC},
        {"AnzKuehlenbeiende", "Kühlen bei Ende", &H::KUEHLEN_BEI_ENDE},
        {"AnzAbbruch", "Abbruch bei Delta-T >", &H::ABBRUCH_DELTAT},
        {"AnzICesTrend", "Ices-Trend beachten", &H::TREND_BEACHTEN},
    };
    return checks;
}

const QStringList& ClearedOrderFields() {
    // These eight cells are the subset of OrderTextFields, the order identity and progress ones;
    // they exclude the setpoint and PID fields.
    static const QStringList fields{"AnzVersuchsnr", "Anztyp",       "AnzBediener",     "AnzDatum",
                                    "AnzLaufzeit",   "AnzSpeichern", "AnzRestlaufzeit", "AnzAnzDatensaetze"};
    return fields;
}

// ---- manual fields ----

const std::vector<TManualField>& ManualFields() {
    using M = protocol::ManualSetpoints;
    // loadManualValues reads each member from the strand section under the entry's read key,
    // falling back to the entry's default value.
    static const std::vector<TManualField> fields{
        {"EdSolltemp", "Temp.", "", &M::Solltemp, "Solltemp", "Solltemp", 20, 0, 200, 1, "°C", 1},
        {"EdSollSpannungNeg", "U Soll", "neg", &M::Sollspannungneg, "Sollspannungneg", "Sollspannungneg", 0,
         0, 5000, 0, "V", 2},
        {"EdSollSpannungpos", "U Soll", "pos", &M::Sollspannungpos, "Sollspannungpos", "Sollspannungpos", 0,
         0, 5000, 0, "V", 2},
        {"edMaxStromneg", "I max", "neg", &M::MaxStromneg, "Maxstromneg", "MaxStromneg", 0, 0, 300, 1, "mA",
         2},
        {"EdmaxStrompos", "I max", "pos", &M::MaxStrompos, "Maxstrompos", "MaxStrompos", 0, 0, 300, 1, "mA",
         2},
        {"EdMaxStromgesamtneg", "I Sum max", "neg", &M::MaxStromGesamtneg, "MaxstromGesamtneg",
         "MaxStromGesamtneg", 0, 0, 1000, 0, "mA", 2},
        {"EdmaxStromgesamtPos", "I Sum max", "pos", &M::MaxStromGesamtpos, "MaxstromGesamtpos",
         "MaxStromGesamtpos", 0, 0, 1000, 0, "mA", 2},
        {"EdIGateNeg", "I Gate max", "neg", &M::IGatemaxNeg, "IGatemaxNeg", "IGatemaxNeg", 0, 0, 1000, 2,
         "mA", 2},
        {"EdIGatePos", "I Gate max", "pos", &M::IGatemaxPos, "IGatemaxPos", "IGatemaxPos", 0, 0, 1000, 2,
         "mA", 2},
        {"EdUGate", "U Gate", "", &M::UGate, "UGate", "UGate", 1, 0, -1, 2, "V", 2},
    };
    return fields;
}

} // namespace burnline
