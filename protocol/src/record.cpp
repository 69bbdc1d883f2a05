/*
 * Converts the 143-field record answer "D" in both directions. Two tables describe the measured
 * fields, ModuleGroup for per-position quantities and ScalarField for single values, each with the
 * divisor between the link integer and the stored value. The decoders first collect the integer
 * fields into an array indexed by field number, then fromFields applies the tables;
 * EncodeRecordAnswer walks the same tables with Scaled, so both directions stay in step.
 * ToMessdaten adds what depends on the order and the name tables.
 */
#include "protocol/record.h"

#include "framing.h"
#include "protocol/fields.h"
#include "protocol/telegrams.h"

#include <limits>
#include <records/datetime.h>
#include <vector>

namespace protocol {
namespace {

using htrb::PosValues;
using htrb::TMessdaten;

// Nine values of one quantity, one per module, `stride` fields apart on the link.
struct ModuleGroup {
    // Field of the first position; position m sits at firstField + m × stride.
    int firstField;
    int stride;
    PosValues TMessdaten::*values;
    // The link integer divided by this gives the stored value: a TC raw value of 1253 / 10 =
    // 125.3.
    double divisor;
};

struct ScalarField {
    int field;
    double TMessdaten::*value;
    double divisor;
};

// The first eleven groups follow one another with stride 1; the last three interleave with stride
// 3, so TCSoll, ITrend_pos and ITrend_neg of one position sit side by side, e.g. the second
// position at 119, 120, 121.
constexpr ModuleGroup kGroups[] = {
    {6, 1, &TMessdaten::TC, 10},
    {15, 1, &TMessdaten::I_DRM, 1000},
    {24, 1, &TMessdaten::I_RRM, 1000},
    {41, 1, &TMessdaten::Ig_pos, 100},
    {50, 1, &TMessdaten::Ig_neg, 100},
    {59, 1, &TMessdaten::ug_pos, 100},
    {68, 1, &TMessdaten::ug_neg, 100},
    {77, 1, &TMessdaten::Tj_pos, 10},
    {86, 1, &TMessdaten::Tj_neg, 10},
    {95, 1, &TMessdaten::Td_pos, 10},
    {104, 1, &TMessdaten::Td_neg, 10},
    {116, 3, &TMessdaten::TCSoll, 10},
    {117, 3, &TMessdaten::ITrend_pos, 1000},
    {118, 3, &TMessdaten::ITrend_neg, 1000},
};

constexpr ScalarField kScalars[] = {
    {33, &TMessdaten::I_Mon_Pos, 1000}, {34, &TMessdaten::I_Mon_Neg, 1000}, {35, &TMessdaten::U_Mon_Pos, 10},
    {36, &TMessdaten::U_Mon_Neg, 10},   {37, &TMessdaten::U_DRM, 10},       {38, &TMessdaten::U_RRM, 10},
    {39, &TMessdaten::I_DRM_SUM, 1000}, {40, &TMessdaten::I_RRM_SUM, 1000},
};

// Fields 113–115 carry control mode, settling and trend, 143 the status text; kStatusField also
// sizes the integer arrays, which thus cover fields 0–142 with 0 unused.
constexpr int kNumberField = 1, kTimeField = 2, kEventField = 3, kEventPositionField = 4, kRemainingField = 5,
              kControlModeField = 113, kSettlingField = 114, kTrendField = 115, kStatusField = 143;

// The answer from its integer fields (indexed by field number; the time stamp's entry is unused), the
// time stamp and the status text.
RecordAnswer fromFields(const int* n, QByteArrayView timeField, QByteArrayView statusField) {
    RecordAnswer a;
    a.number = n[kNumberField];
    a.time = DateTimeField(timeField);
    a.event = n[kEventField];
    a.eventPosition = n[kEventPositionField];
    a.remainingSeconds = n[kRemainingField];
    TMessdaten& r = a.values;
    for (const auto& g : kGroups)
        for (int m = 0; m < htrb::kPositions; ++m)
            (r.*g.values)[m] = n[g.firstField + m * g.stride] / g.divisor;
    for (const auto& s : kScalars)
        r.*s.value = n[s.field] / s.divisor;
    r.RegelModus = n[kControlModeField];
    // Settling and trend are true only for exactly 1; any other value reads false.
    r.Einregeln = n[kSettlingField] == 1;
    r.Trend = n[kTrendField] == 1;
    r.STATUS = TextField(statusField);
    return a;
}

} // namespace

RecordAnswer DecodeRecordAnswer(QByteArrayView body) {
    const FieldList f(body);
    // Lenient path: every integer field goes through f.integer whatever the field count, and the
    // time stamp slot stays 0 because fromFields reads that field as text.
    int n[kStatusField] = {};
    for (int field = 1; field < kStatusField; ++field)
        if (field != kTimeField) n[field] = f.integer(field);
    return fromFields(n, f.at(kTimeField), f.at(kStatusField));
}

namespace {

// An integer field as the controller writes it: optional sign and digits, within 32 bits.
bool isPlainInteger(QByteArrayView field) {
    field = field.trimmed();
    if (!field.isEmpty() && (field.front() == '-' || field.front() == '+')) field = field.sliced(1);
    if (field.isEmpty()) return false;
    qint64 value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<qint32>::max()) return false;
    }
    return true;
}

// The usual shape, sign and digits without blanks, within 32 bits: its value, as IntField reads it.
// Anything else (blanks, signs alone, too many digits) is left to the general rules.
bool plainInteger(QByteArrayView field, int& value) {
    const char* p = field.data();
    const char* const end = p + field.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    if (p == end) return false;
    qint64 v = 0;
    for (; p != end; ++p) {
        const unsigned digit = unsigned(*p - '0');
        if (digit > 9) return false;
        v = v * 10 + digit;
        if (v > std::numeric_limits<qint32>::max()) return false;
    }
    value = int(negative ? -v : v);
    return true;
}

bool isTimeStamp(QByteArrayView field) {
    if (field.size() != 12 && field.size() != 14) return false;
    for (char c : field)
        if (c < '0' || c > '9') return false;
    return true;
}

QString quoted(QByteArrayView field) {
    return u'"' + FromCp1252(field) + u'"';
}

} // namespace

std::optional<RecordAnswer> DecodeCompleteRecordAnswer(QByteArrayView body, QString* problem) {
    auto refuse = [problem](const QString& why) -> std::optional<RecordAnswer> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    const FieldList f(body);
    // A wrong count is refused first, so an answer with fields of another frame mixed in never
    // reaches the number checks.
    if (f.count() != kRecordFieldCount)
        return refuse(QStringLiteral("%1 Felder statt %2").arg(f.count()).arg(kRecordFieldCount));
    // Each number is read once: checked and decoded in the same pass.
    int n[kStatusField] = {};
    for (int field = 1; field < kStatusField; ++field) {
        if (field == kTimeField) continue;
        const QByteArrayView text = f.at(field);
        // plainInteger decodes the common shape directly; if it fails, isPlainInteger still admits
        // surrounding blanks, e.g. " 12 ", which IntField then reads as 12. Any other text, or a
        // magnitude above 2147483647, refuses the record.
        if (!plainInteger(text, n[field])) {
            if (!isPlainInteger(text))
                return refuse(QStringLiteral("Feld %1 ist keine Zahl: %2").arg(field).arg(quoted(text)));
            n[field] = IntField(text);
        }
    }
    // Only the shape is checked: a 14-digit stamp with month 13 passes, and DateTimeField then
    // gives NoDate() for its date.
    if (!isTimeStamp(f.at(kTimeField))) return refuse("Zeitstempel ungültig: " + quoted(f.at(kTimeField)));
    // Record numbers start at 1; 0 or a negative number refuses the record.
    if (n[kNumberField] < 1) return refuse(QStringLiteral("Satznummer %1 ungültig").arg(n[kNumberField]));
    return fromFields(n, f.at(kTimeField), f.at(kStatusField));
}

htrb::TMessdaten ToMessdaten(const RecordAnswer& answer, const htrb::TAuftragskopf& order,
                             const MessageNames& names) {
    TMessdaten r = answer.values;
    r.AUFTRAGKEY = order.AUFTRAGKEY;
    r.SATZNR = answer.number;
    r.ZEITPUNKT = htrb::DateTimeToNumber(answer.time);
    r.EREIGNIS = names.EventName(answer.event, answer.eventPosition).left(htrb::kEreignisLength);
    // Hours since start: an order of 168 h with 36000 s (10 h) remaining gives 158.
    r.ZEIT_STD = order.DAUER_GESAMT_STD - answer.remainingSeconds / 3600.0;
    return r;
}

QByteArray EncodeRecordAnswer(const RecordAnswer& a) {
    // Fields start as "0", so any field the tables do not name is sent as 0.
    std::vector<QByteArray> fields(kRecordFieldCount, "0");
    auto put = [&](int field, qint64 value) { fields[field - 1] = QByteArray::number(value); };
    const TMessdaten& r = a.values;
    put(kNumberField, a.number);
    // 14 digits, which DateTimeField splits into an 8-digit date and a 6-digit time.
    fields[kTimeField - 1] = a.time.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    put(kEventField, a.event);
    put(kEventPositionField, a.eventPosition);
    put(kRemainingField, a.remainingSeconds);
    for (const auto& g : kGroups)
        for (int m = 0; m < htrb::kPositions; ++m)
            put(g.firstField + m * g.stride, Scaled((r.*g.values)[m], g.divisor));
    for (const auto& s : kScalars)
        put(s.field, Scaled(r.*s.value, s.divisor));
    put(kControlModeField, r.RegelModus);
    put(kSettlingField, r.Einregeln ? 1 : 0);
    put(kTrendField, r.Trend ? 1 : 0);
    // FieldText blanks commas, "#" and ";" so the status text cannot split or end the frame.
    fields[kStatusField - 1] = detail::FieldText(r.STATUS);
    return detail::JoinFrame('D', fields);
}

} // namespace protocol
