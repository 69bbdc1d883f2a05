#pragma once
// The archive file of a test run: the order's settings and every record as text.
#include "view/display.h"
#include "view/export.h"
#include "view/orders.h"
#include "view/recordtable.h"
#include <QString>
#include <vector>

namespace htrb::view {

// Archivpath + "/" + order number + ".dat". Throws ExportError for an order number that would
// leave the archive folder (path separators, "." or ".."): such a name cannot be written.
QString ArchiveFileName(const QString& messnr);

struct ArchiveInput {
    QString messnr;
    std::vector<OrderColumnText> orderRow; // the AUFTRAEGE columns of the order
    const RecordTable* table = nullptr;
    std::vector<int> columnOrder; // GridColumns() indices in the grid's current order (all columns)
    QChar separator;              // the process list separator
    ProgressFn progress;
};

// Writes the file anew: "[MESSNR]", "column=value" lines (the comment as quoted lines),
// "[MESSNR.Messdaten]", the captions and one line of display texts per record; CR LF,
// Windows-1252. Throws ExportError, also without an order row (the file is then left as it was).
void WriteArchive(const QString& path, const ArchiveInput& in);

} // namespace htrb::view
