#pragma once
// Shared by the spreadsheet writers: how records are spread over sheets and what each cell is.
#include "view/display.h"
#include "view/export.h"

#include <algorithm>
#include <cmath>

namespace htrb::view::detail {

inline int RowsPerSheet(const ExportOptions& o) {
    const int capacity = SheetCapacity(o.format);
    return o.rowsPerSheet > 0 ? std::min(o.rowsPerSheet, capacity) : capacity;
}

inline int SheetCount(int records, int perSheet) {
    return std::max(1, (records + perSheet - 1) / perSheet);
}

inline void Progress(const ExportOptions& o, int record) {
    if (o.progress && record % 100 == 0 && record > 0) o.progress(record);
}

// Texts that XML cannot carry (control characters) are replaced, so readers never reject the file.
inline QString CleanCellText(const QString& text) {
    QString t = text;
    for (QChar& c : t)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') c = u'?';
    return t;
}

} // namespace htrb::view::detail
