/*
 * Checks how gaps are found among stored record numbers and how they are written.
 */
#include "records/gaps.h"

#include <gtest/gtest.h>

using namespace htrb;

TEST(RecordGaps, FoundAmongStoredNumbers) {
    struct Case {
        std::vector<int> stored;
        std::vector<RecordGap> gaps;
    };
    const Case cases[] = {
        {{}, {}},
        {{1, 2, 3}, {}},
        {{3, 1, 2, 2}, {}}, // any order, duplicates
        {{1, 3, 5, 7, 9, 11, 13, 14}, {{2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}, {12, 12}}},
        {{4, 5}, {{1, 3}}},     // the first records lost
        {{0, -2, 2}, {{1, 1}}}, // numbers below 1 are no records
        {{1, 1000}, {{2, 999}}},
    };
    // For {0, -2, 2}, sorting puts -2 and 0 first; both fall below expected 1 and are skipped,
    // then 2 leaves 1 missing.
    for (const Case& c : cases) {
        EXPECT_EQ(FindRecordGaps(c.stored), c.gaps);
    }
    EXPECT_EQ(MissingRecordCount(FindRecordGaps({1, 3, 5, 7, 9, 11, 13, 14})), 6);
}

TEST(RecordGaps, WrittenAsRangesAndCutAfterTheLimit) {
    EXPECT_EQ(FormatRecordGaps({}), "");
    EXPECT_EQ(FormatRecordGaps({{5, 5}, {7, 9}, {12, 12}}), "5, 7-9, 12");
    // With one range shown, the rest counts 3 for 7-9 and 9 for 12-20, giving 12.
    EXPECT_EQ(FormatRecordGaps({{5, 5}, {7, 9}, {12, 20}}, 1), QString::fromUtf8("5, … (12 weitere)"));
}
