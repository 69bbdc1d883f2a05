#pragma once
// TAuftragskopf: the order record, a plain value copied between the database, the windows and
// the controller code; and the table mapping its fields to the AUFTRAEGE columns.
#include "records/messdaten.h"
#include "records/ordercodes.h"
#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <variant>

namespace htrb {

constexpr int kDutNameLength = 20;
using PosFlags = std::array<bool, kPositions>;
using PosTexts = std::array<QString, kPositions>;

struct TAuftragskopf {
    int32_t AUFTRAGKEY = 0; // 0: no order loaded
    QString MESSNR, TYP, BAUNR, BAUFORM, BEDIENER;
    double DATUM = 0; // date-time number
    OrderStatus Status = OrderStatus::Created;
    QString STRANG, DATENPFAD, KOMMENTAR;
    int32_t REGELMODUS = 0; // as stored: ControlModeOf tells its mode, if any
    bool TREND_BEACHTEN = false;
    double TREND_FAKTOR = 0, TREND_HYSTERESE = 0, TREND_MAX = 0, TREND_INTERVALL = 0,
           NACHREGELN_VERZOEGERUNG = 0;
    bool EINREGELBETRIEB = false;
    double EINREGELDAUER = 0;
    bool REGLN_MIT_LUEFTER = false, ABBRUCH_DELTAT = false;
    double DELTAT = 0, T_REGELDIFF_MAX = 0, PID_P = 0, PID_I = 0, PID_D = 0, T_CASE = 0, T_DIODE = 0,
           T_JUNCTION = 0;
    double U_AUFDRUCK_POS = 0, PROZ_AUFDRUCK_POS = 0, I_MAX_POS = 0, I_SUM_MAX_POS = 0, U_S_POS = 0;
    double U_AUFDRUCK_NEG = 0, PROZ_AUFDRUCK_NEG = 0, I_MAX_NEG = 0, I_SUM_MAX_NEG = 0, U_S_NEG = 0;
    bool WARTEN_BIS_TEMP = false;
    double VORLAUF_TEMP = 0;
    bool ABSCHALTEN_JEDEC = false;
    double JEDEC_TEMP = 0;
    bool KUEHLEN_BEI_ENDE = false;
    PosTexts N;        // device names, at most kDutNameLength characters; index 0 = position 01
    PosFlags P{}, M{}; // positive / negative side occupied
    PosValues RTH_NEG{}, RTH_POS{};
    PosValues A_POS{}, A_NEG{}, B_POS{}, B_NEG{}, C_POS{}, C_NEG{};
    double U_GATE = 0, I_GATE_MAX_NEG = 0, I_GATE_MAX_POS = 0;
    int32_t DAUER_1_STD = 0, SPEICHERFREQ_1_MIN = 0, SPEICHERFREQ_GESAMT_MIN = 0, DAUER_GESAMT_STD = 0;
    int32_t ANZAHLDATENSAETZE = 0;
    double RESTLAUFZEIT = 0; // hours

    bool operator==(const TAuftragskopf&) const = default;
};

// How a column reaches its field when an order row is read.
enum class OrderKind {
    Integer, // integer column
    Flag,    // smallint/integer column, true only for 1
    Float,
    Date, // date column into a date-time number
    Text,
    Status, // STATUS text into its state (done by the data layer, which knows the texts)
};

struct OrderPosMember {
    std::variant<PosTexts TAuftragskopf::*, PosFlags TAuftragskopf::*, PosValues TAuftragskopf::*> values;
    int index;
};
using OrderMember = std::variant<int32_t TAuftragskopf::*, bool TAuftragskopf::*, double TAuftragskopf::*,
                                 QString TAuftragskopf::*, OrderStatus TAuftragskopf::*, OrderPosMember>;

struct OrderField {
    QString column; // AUFTRAEGE column
    OrderKind kind;
    OrderMember member;
};

// Every AUFTRAEGE column that has a field, in field order (TEMP_IN_STUFEN, RAMPE_VOLT_PRO_SEC and
// SPANNUNGS_RAMPE have none).
std::span<const OrderField> OrderFields();
const OrderField* FindOrderField(const QString& column);

// Typed access through the table (flags as 0/1, Status as its code, dates as date-time numbers).
double OrderNumber(const TAuftragskopf& h, const OrderField& f);
void SetOrderNumber(TAuftragskopf& h, const OrderField& f, double value);
QString OrderText(const TAuftragskopf& h, const OrderField& f);
void SetOrderText(TAuftragskopf& h, const OrderField& f, const QString& value);

// What a control mode regulates to: the set-temperature column, its short caption and its field.
struct ModeSetpoint {
    const char* column;  // "T_CASE", "T_JUNCTION", "T_DIODE"
    const char* caption; // "T<sub>c</sub>", …
    double TAuftragskopf::*member;
};
const ModeSetpoint& SetpointOf(ControlMode mode);
// The set temperature the order's control mode regulates to.
double RegulatedSetpoint(const TAuftragskopf& h, ControlMode mode);

} // namespace htrb
