#pragma once
// The content of an order's test report, computed from the loaded column arrays in one pass per
// quantity: statistics per position and side, the event list, the verdict per device.
#include "view/recordtable.h"
#include "view/report/criteria.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <records/auftragskopf.h>
#include <records/gaps.h>
#include <vector>

namespace htrb::view::report {

enum class Side { Positive, Negative }; // DRM / RRM

// An event as the report lists it.
struct ReportEvent {
    int satznr = 0;
    double zeitpunkt = 0; // date-time number
    double hours = 0;     // ZEIT_STD
    QString text;
    bool operator==(const ReportEvent&) const = default;
};

// What a limit-violation event text locates: module (1 … 9) and the sides it concerns.
struct EventLocation {
    int position = 0;
    bool positive = false, negative = false;
};
// "Grenzwertverletzung I+[3]" → position 3, positive side; "… T[4]" → both sides of 4. Other
// texts locate nothing.
std::optional<EventLocation> LocateEvent(const QString& text);

struct ValueRange {
    double min = 0, max = 0, sum = 0;
    int count = 0;
    bool valid = false;
    void add(double v);
    double mean() const { return count > 0 ? sum / count : 0; }
};

// The values a side shows at one read point.
struct ReadPointValue {
    double hours = 0; // ZEIT_STD of the record taken
    std::optional<double> leak, gate;
    bool operator==(const ReadPointValue&) const = default;
};

// The record that stands for read point `point`: the first whose hours lie in [point, point +
// tolerance] and for which `usable` holds. `hours` ascends as the records do.
std::optional<size_t> ReadPointRecord(std::span<const double> hours, double point, double tolerance,
                                      const std::function<bool(size_t)>& usable);

// One side of one position.
struct SideStats {
    int position = 0; // 1 … 9
    Side side = Side::Positive;
    bool occupied = false;
    int testRecords = 0; // records at test conditions
    std::optional<double> leakFirst, leakLast, gateFirst, gateLast;
    ValueRange leak, gate, tj, tc;
    std::optional<double> ratio() const;   // final / initial leakage
    std::optional<ReportEvent> firstEvent; // first limit violation of the side (switch-off)
    // Per read point of the criteria: the value taken there; nullopt where the order did not reach it.
    std::vector<std::optional<ReadPointValue>> readPoints;
};

// NoData: an occupied device of an order without a single record; no data is no verdict.
enum class Verdict { Passed, Failed, NotOccupied, NoData };
QString VerdictText(Verdict v); // "bestanden", "nicht bestanden", "nicht belegt", "keine Messdaten"

struct SideVerdict {
    Verdict verdict = Verdict::NotOccupied;
    QStringList reasons; // why it failed
};

struct DeviceVerdict {
    int position = 0;
    QString device;
    SideVerdict positive, negative;
    Verdict overall = Verdict::NotOccupied;
};

struct OrderEvaluation {
    int records = 0;
    std::optional<double> firstTime, lastTime;   // ZEITPUNKT of the first and last record
    std::optional<double> firstHours, lastHours; // ZEIT_STD of the same records
    std::vector<RecordGap> gaps;                 // missing record numbers
    // Per gap, the ZEITPUNKT of the records before and after it (0: none stored there).
    std::vector<std::pair<double, double>> gapTimes;
    std::vector<ReportEvent> events;               // without plain storage-cycle records
    std::array<SideStats, 2 * kPositions> sides{}; // positive side 1 … 9, then negative side 1 … 9
    std::array<DeviceVerdict, kPositions> devices{};
    ReportCriteria criteria;
    // The conditions achieved: the blocking voltage of each side (positive, negative) over the records
    // at which an occupied position of that side was at test conditions, and the hours at test
    // conditions (the interval up to each such record) against the hours the records span.
    std::array<ValueRange, 2> heldVoltage{};
    double hoursAtTest = 0, hoursTotal = 0;

    const SideStats& stats(int position, Side side) const {
        return sides[size_t((side == Side::Positive ? 0 : kPositions) + position - 1)];
    }
    int count(Verdict v) const; // devices with this overall verdict
};

// `storageCycleNames`: event texts of plain storage-cycle records (the configured name and the
// built-in one); records with them or without event text stay out of the event list.
OrderEvaluation EvaluateOrder(const RecordTable& records, const TAuftragskopf& order,
                              const ReportCriteria& criteria, const QStringList& storageCycleNames);

// The texts of a storage-cycle record: the configured event name 7 (section Events, key E07)
// and the built-in one.
QStringList StorageCycleNames();

} // namespace htrb::view::report
