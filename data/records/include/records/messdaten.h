#pragma once
// TMessdaten: one measurement record of a strand controller, and the one table that maps its
// fields to the parameters of INS_MESSDATENSATZ and the columns of MESSDATEN.
#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <variant>

namespace htrb {

constexpr int kPositions = 9;
// One value per module position; index 0 is position 01, index 8 position 09.
using PosValues = std::array<double, kPositions>;

constexpr int kEreignisLength = 40;
constexpr int kRecordStatusLength = 4; // the STATUS column of MESSDATEN

struct TMessdaten {
    int32_t AUFTRAGKEY = 0;
    double ZEITPUNKT = 0; // date-time number (datetime.h)
    int32_t SATZNR = 0;
    QString EREIGNIS; // at most kEreignisLength characters are stored
    double ZEIT_STD = 0;
    QString STATUS; // at most kRecordStatusLength characters are stored
    int32_t RegelModus = 0;
    bool Trend = false;
    bool Einregeln = false;
    PosValues TC{}, TCSoll{};
    PosValues ITrend_pos{}, ITrend_neg{};
    PosValues Tj_neg{}, Tj_pos{};
    PosValues Td_neg{}, Td_pos{};
    PosValues I_RRM{}, I_DRM{};
    PosValues Ig_pos{}, Ig_neg{};
    PosValues ug_pos{}, ug_neg{};
    double I_Mon_Pos = 0, I_Mon_Neg = 0, U_Mon_Pos = 0, U_Mon_Neg = 0;
    double I_RRM_SUM = 0, I_DRM_SUM = 0, U_RRM = 0, U_DRM = 0;

    bool operator==(const TMessdaten&) const = default;
};

enum class MessKind { Integer, Flag, DateTime, Float, Text };

// Where a field lives in TMessdaten: a scalar member or one position of a PosValues member.
struct PosMember {
    PosValues TMessdaten::*values;
    int index; // 0 … 8
};
using MessMember = std::variant<int32_t TMessdaten::*, bool TMessdaten::*, double TMessdaten::*,
                                QString TMessdaten::*, PosMember>;

struct MessField {
    QString param;  // parameter name as the callers of INS_MESSDATENSATZ set it, e.g. "TCSoll_01"
    QString column; // MESSDATEN column it goes to, e.g. "TCSOLL_01"
    MessKind kind;
    MessMember member;
};

constexpr int kMessFieldCount = 143;

// The 143 fields in the parameter order of INS_MESSDATENSATZ.
std::span<const MessField> MessFields();
// The field of a column or parameter name (case-insensitive), or null.
const MessField* FindMessField(const QString& name);

// The record as the database keeps it: event and status texts cut to their columns.
TMessdaten AsStored(const TMessdaten& r);

// Typed access through the table. Flags read and write as 0/1; date-time and float fields as
// double; text fields as text. Asking a field for a kind it does not have gives 0 / empty.
double MessNumber(const TMessdaten& r, const MessField& f);
void SetMessNumber(TMessdaten& r, const MessField& f, double value);
QString MessText(const TMessdaten& r, const MessField& f);
void SetMessText(TMessdaten& r, const MessField& f, const QString& value);

} // namespace htrb
