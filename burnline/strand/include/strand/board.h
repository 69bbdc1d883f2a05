#pragma once
// The content of the status board and the rules that derive it: value cells, labels, the enabling of
// the controls, the equipment state code, the order information fields and the manual fields.
#include <protocol/status.h>
#include <protocol/telegrams.h>
#include <protocol/vocabulary.h>
#include <records/auftragskopf.h>

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <vector>

namespace burnline {

// A number as the displays show it: "," grouping, decimal comma, then the unit ("1.234,5 mA").
QString FormatNumber(double value, int decimals, const QString& unit = {});

// ---- value cells ----
struct TCell {
    QString text;
    bool enabled = true;
    QColor background = QColor(192, 192, 192);
    QColor color = Qt::black;
};

// One row of module cells filled from the status answer.
struct TValueRow {
    protocol::ModuleValues protocol::StatusAnswer::*values;
    const char* pattern; // cell name with %1 = module number, e.g. "igpos_0%1"
    int decimals;        // kIDrmDecimals / kIRrmDecimals: the current display decimals
    int codeBase;        // position code of module n: codeBase + n
};
constexpr int kIDrmDecimals = -1, kIRrmDecimals = -2;
const std::vector<TValueRow>& ValueRows();
QString CellName(const TValueRow& row, int module);
// The four strand value cells.
inline const QStringList& StrandCells() {
    static const QStringList cells{"ISumRRM", "ISumDRM", "urrm", "udrm"};
    return cells;
}

// ---- labels ----
struct TStateLabel {
    QString text = QStringLiteral("Offline");
    QColor background = QColor(192, 192, 192);
    int height = 40;
};

// State label for a plant and order state while online; the HV mode keeps the previous label.
TStateLabel PlantStateLabel(const TStateLabel& previous, protocol::PlantState plant,
                            protocol::OrderState order);

// The control mode the controller reports it regulates with.
QString ActiveControlText(htrb::ControlMode mode);

// ---- enabling of the controls ----
struct TControlInputs {
    bool online = false;
    bool hvMode = false;
    protocol::OrderState orderState = protocol::OrderState::Created;
    bool pending = false;      // a start is scheduled
    bool holdsOrder = false;   // ControllerHoldsOrder
    bool running = false;      // OrderRunning
    int currentKey = 0;        // CurrentOrder's key
    bool selectorText = false; // the selector shows a test number
    bool loggingOff = false;   // "Abmelden" is fetching the last records
};

struct TControls {
    bool LookupAuftrag = false, StartAuftragBtn = false, usestartzeitpunkt = false;
    bool FortsetzenBtn = false, AbmeldenBtn = false, MBtn = false;
    bool StopBtn = false, Stop_JEDECBtn = false;
    bool EinstellenBtn = false, HV_Btn = false, EdHVTemp = false, manualFields = false;
    bool operator==(const TControls&) const = default;
};

TControls ComputeControls(const TControlInputs& in);

// ---- equipment state file ----
// Key of section UZQStatus_Texte for the current state; empty in HV mode with an order held.
QString StateKey(bool online, int controllerKey, protocol::PlantState plant, protocol::OrderState order,
                 bool pending);
struct TStateKeyDefault {
    const char* key;
    const char* code;
};
const std::vector<TStateKeyDefault>& StateKeyDefaults();

// ---- order information ----
struct TOrderField {
    const char* name;    // widget name
    const char* caption; // label text
    QString (*text)(const htrb::TAuftragskopf&);
};
const std::vector<TOrderField>& OrderTextFields();
struct TOrderCheck {
    const char* name;
    const char* caption;
    bool htrb::TAuftragskopf::*flag;
};
const std::vector<TOrderCheck>& OrderCheckFields();
// Fields ClearOrderDisplay empties.
const QStringList& ClearedOrderFields();

// ---- manual fields ----
struct TManualField {
    const char* name;    // widget name
    const char* caption; // "Temp.", "U Soll", …
    const char* row;     // "neg", "pos" or ""
    double protocol::ManualSetpoints::*member;
    const char* readKey;  // key read at start (case-insensitive like every key)
    const char* writeKey; // key written by SaveManualValues
    double defaultValue;
    double min, max; // max < min: no limit
    int decimals;    // display
    const char* unit;
    int writeDecimals;
};
const std::vector<TManualField>& ManualFields();

// Everything the window shows. The window draws it and hands clicks back; it decides nothing.
struct TBoard {
    QHash<QString, TCell> cells;
    QString Uhrzeit = QStringLiteral("--:--");
    QString AnzTSoll, AnzTRuhe;
    QString AnzRegelmodus;
    bool AnzTrend = false, AnzEinricht = false;
    TStateLabel state;
    QString Stoerlabel; // empty: hidden
    QString notice; // lasting note under the state label (log-off progress, database outage); empty: hidden
    QString caption;
    QHash<QString, QString> orderTexts; // order information fields by widget name
    QHash<QString, bool> orderChecks;
    QColor orderGroupColor = Qt::black;
    bool orderInfoEnabled = false; // clock, order information and strand value cells (SetOnline)
    TControls controls;
    QString errorText;
    bool errorVisible = false;

    // The order selector and the scheduled start.
    QStringList orderList; // test numbers offered
    QString selector;      // the selector's text
    bool scheduleChecked = false, scheduleFieldsEnabled = false, scheduleTimeVisible = false;
    QDate scheduleDate;
    QTime scheduleTime;
    QColor scheduleDateColor = Qt::white, scheduleTimeColor = Qt::white;

    // Manual setpoints (by ManualFields() index) and the HV mode temperature.
    QList<double> manual;
    double hvTemperature = 120;

    // The traffic list, newest last.
    QStringList traffic;
};

// Offline, the last values are stale: every cell greyed, the strand values shown as "-,-".
void MarkCellsStale(TBoard& board);

} // namespace burnline
