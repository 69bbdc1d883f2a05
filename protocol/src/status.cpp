/*
 * Decodes and encodes the status answer field by field. Two tables drive the scaled values: groups
 * of kModules consecutive fields into module arrays, and single fields into scalar members.
 * Decoding divides each field's integer by its factor and encoding multiplies and rounds through
 * Scaled, so both directions share one layout. The other fields are handled one by one through
 * named field numbers, and the encoded fields are joined into a frame with the letter 'Z'.
 */
#include "protocol/status.h"

#include "framing.h"
#include "protocol/fields.h"
#include "protocol/telegrams.h"

#include <vector>

namespace protocol {
namespace {

// Nine values of one quantity at consecutive fields, scaled by their factor on the link.
struct ModuleGroup {
    // The group covers firstField up to firstField + kModules - 1.
    int firstField;
    ModuleValues StatusAnswer::*values;
    double factor;
};

// Single scaled value.
struct ScalarField {
    int field;
    double StatusAnswer::*value;
    double factor;
};

// The groups cover fields 13 to 39 and 46 to 117, and the scalars fill 40 to 45; a tc field
// holding 1253 decodes to 125.3.
constexpr ModuleGroup kGroups[] = {
    {13, &StatusAnswer::tc, 10},     {22, &StatusAnswer::iDrm, 1000}, {31, &StatusAnswer::iRrm, 1000},
    {46, &StatusAnswer::igPos, 100}, {55, &StatusAnswer::igNeg, 100}, {64, &StatusAnswer::ugPos, 100},
    {73, &StatusAnswer::ugNeg, 100}, {82, &StatusAnswer::tjPos, 10},  {91, &StatusAnswer::tjNeg, 10},
    {100, &StatusAnswer::tdPos, 10}, {109, &StatusAnswer::tdNeg, 10},
};

constexpr ScalarField kScalars[] = {
    {11, &StatusAnswer::tSetpoint, 10}, {12, &StatusAnswer::tRest, 10},     {40, &StatusAnswer::calDrm, 1000},
    {41, &StatusAnswer::calRrm, 1000},  {42, &StatusAnswer::uPos, 10},      {43, &StatusAnswer::uNeg, 10},
    {44, &StatusAnswer::iSumPos, 1000}, {45, &StatusAnswer::iSumNeg, 1000},
};

// Field numbers on the link count from 1; fields 121 to 134 have no name here, so encoding leaves
// them at "0".
constexpr int kClockField = 1, kPlantField = 2, kFaultField = 3, kFaultPositionField = 4,
              kEventPositionField = 5, kOrderStateField = 6, kKeyField = 7, kEventField = 8,
              kRecordCountField = 9, kRemainingField = 10, kControlModeField = 118, kSettlingField = 119,
              kTrendField = 120, kVersionField = 135;

} // namespace

StatusAnswer DecodeStatusAnswer(QByteArrayView body) {
    const FieldList f(body);
    StatusAnswer s;
    // The clock is kept both as the received text and as a parsed date and time.
    s.clockText = f.text(kClockField);
    s.clock = f.dateTime(kClockField);
    // An out-of-range plant code decodes as Standby, as PlantStateOf does.
    s.plantState = PlantStateOf(f.integer(kPlantField));
    s.faultNumber = f.integer(kFaultField);
    s.faultPosition = f.integer(kFaultPositionField);
    s.lastEventPosition = f.integer(kEventPositionField);
    s.lastEvent = f.integer(kEventField);
    s.orderState = htrb::OrderStatusOf(f.integer(kOrderStateField));
    s.orderKey = f.integer(kKeyField);
    s.recordCount = f.integer(kRecordCountField);
    s.remainingSeconds = f.integer(kRemainingField);
    for (const auto& g : kGroups)
        for (int m = 0; m < kModules; ++m)
            (s.*g.values)[m] = f.integer(g.firstField + m) / g.factor;
    for (const auto& sc : kScalars)
        s.*sc.value = f.integer(sc.field) / sc.factor;
    s.controlMode = f.integer(kControlModeField);
    // Only exactly 1 counts as true; 2 or any other value reads as false.
    s.settling = f.integer(kSettlingField) == 1;
    s.trend = f.integer(kTrendField) == 1;
    s.version = f.text(kVersionField);
    return s;
}

QByteArray EncodeStatusAnswer(const StatusAnswer& s) {
    // Every field starts as "0", so any field left unwritten below is still sent as zero.
    std::vector<QByteArray> fields(kStatusFieldCount, "0");
    // Converts the 1-based field number to a vector index; a number above kStatusFieldCount would
    // index past the end.
    auto put = [&](int field, qint64 value) { fields[field - 1] = QByteArray::number(value); };
    // Written in the 12-digit form with a two-digit year, for example 240131120000.
    fields[kClockField - 1] = s.clock.toString(QStringLiteral("yyMMddHHmmss")).toLatin1();
    put(kPlantField, int(s.plantState));
    put(kFaultField, s.faultNumber);
    put(kFaultPositionField, s.faultPosition);
    put(kEventPositionField, s.lastEventPosition);
    put(kEventField, s.lastEvent);
    put(kOrderStateField, htrb::OrderStatusCode(s.orderState));
    put(kKeyField, s.orderKey);
    put(kRecordCountField, s.recordCount);
    put(kRemainingField, s.remainingSeconds);
    for (const auto& g : kGroups)
        for (int m = 0; m < kModules; ++m)
            put(g.firstField + m, Scaled((s.*g.values)[m], g.factor));
    for (const auto& sc : kScalars)
        put(sc.field, Scaled(s.*sc.value, sc.factor));
    put(kControlModeField, s.controlMode);
    put(kSettlingField, s.settling ? 1 : 0);
    put(kTrendField, s.trend ? 1 : 0);
    // The version goes through FieldText instead of a number, since it is text.
    fields[kVersionField - 1] = detail::FieldText(s.version);
    return detail::JoinFrame('Z', fields);
}

} // namespace protocol
