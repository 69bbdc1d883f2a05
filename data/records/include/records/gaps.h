#pragma once
// Missing record numbers of an order: the controller numbers its records 1, 2, 3, … without gaps, so
// every number below the highest stored one that is not stored was lost on the way.
#include <QString>
#include <vector>

namespace htrb {

struct RecordGap {
    int first = 0, last = 0; // both missing, first <= last
    int count() const { return last - first + 1; }
    bool operator==(const RecordGap&) const = default;
};

// Gaps among the stored record numbers (any order, duplicates allowed; numbers below 1 are ignored).
// Numbers from 1 up to the highest stored one count; what follows the highest is not known to exist.
std::vector<RecordGap> FindRecordGaps(std::vector<int> numbers);
int MissingRecordCount(const std::vector<RecordGap>& gaps);
// "5, 7-9, 12" (at most `maxItems` ranges, then ", …" and the number of the rest).
QString FormatRecordGaps(const std::vector<RecordGap>& gaps, int maxItems = 20);

} // namespace htrb
