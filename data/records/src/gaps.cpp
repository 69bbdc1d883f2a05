/*
 * Finds runs of missing record numbers among the stored ones, counts them and writes them as a
 * short German list.
 */
#include "records/gaps.h"

#include <QStringList>
#include <algorithm>

namespace htrb {

std::vector<RecordGap> FindRecordGaps(std::vector<int> numbers) {
    std::sort(numbers.begin(), numbers.end());
    std::vector<RecordGap> gaps;
    int expected = 1;
    for (const int n : numbers) {
        // After sorting, a repeat or a number below 1 is smaller than expected and adds nothing.
        if (n < expected) continue; // below 1, or a duplicate
        // Only gaps before the highest number are found: {4, 5} gives {1, 3} and nothing after 5.
        if (n > expected) gaps.push_back({expected, n - 1});
        expected = n + 1;
    }
    return gaps;
}

int MissingRecordCount(const std::vector<RecordGap>& gaps) {
    int count = 0;
    for (const RecordGap& g : gaps)
        count += g.count();
    return count;
}

QString FormatRecordGaps(const std::vector<RecordGap>& gaps, int maxItems) {
    QStringList items;
    // A maxItems below 1 still shows one range.
    const int shown = std::min<int>(int(gaps.size()), std::max(maxItems, 1));
    for (int i = 0; i < shown; ++i) {
        const RecordGap& g = gaps[size_t(i)];
        items << (g.first == g.last ? QString::number(g.first)
                                    : QStringLiteral("%1-%2").arg(g.first).arg(g.last));
    }
    QString text = items.join(QStringLiteral(", "));
    if (shown < int(gaps.size())) {
        int rest = 0;
        for (size_t i = size_t(shown); i < gaps.size(); ++i)
            rest += gaps[i].count();
        text += QStringLiteral(", … (%1 weitere)").arg(rest);
    }
    return text;
}

} // namespace htrb
