/*
 * Maps a file name to an export format, fills in a missing file extension from the chosen dialog
 * filter, gives the row limit of each format and the name of each sheet, and passes the records to
 * the writer for the chosen format.
 */
#include "view/export.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace htrb::view {

ExportFormat FormatOfFileName(const QString& path) {
    // The suffix is compared in lower case, and any suffix other than xls or csv, including none,
    // gives Xlsx.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("xls")) return ExportFormat::Xls;
    if (ext == QLatin1String("csv")) return ExportFormat::Csv;
    return ExportFormat::Xlsx;
}

QString ExportFileName(const QString& chosenPath, const QString& chosenFilter) {
    // A path that is empty or already has a suffix is returned unchanged.
    if (chosenPath.isEmpty() || !QFileInfo(chosenPath).suffix().isEmpty()) return chosenPath;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch m = pattern.match(chosenFilter);
    // The first "*.ext" in the filter is appended: "out" with "CSV (*.csv)" gives "out.csv". A
    // filter without such a pattern gives ".xlsx".
    return m.hasMatch() ? chosenPath + u'.' + m.captured(1) : chosenPath + QStringLiteral(".xlsx");
}

// Each limit is the format's rows per sheet minus the header row.
int SheetCapacity(ExportFormat format) {
    switch (format) {
    case ExportFormat::Xlsx:
        return 1048576 - 1;
    case ExportFormat::Xls:
        return 65536 - 1;
    case ExportFormat::Csv:
        return std::numeric_limits<int>::max();
    }
    return 0;
}

QString SheetName(int sheet) {
    // Sheet 0 is named "data", sheet 1 is named "data 2", and so on.
    return sheet == 0 ? QStringLiteral("data") : QStringLiteral("data %1").arg(sheet + 1);
}

void ExportRecords(const RecordTable& table, const QString& path, const ExportOptions& options) {
    switch (options.format) {
    case ExportFormat::Xlsx:
        return WriteXlsx(table, path, options);
    case ExportFormat::Xls:
        return WriteXls(table, path, options);
    case ExportFormat::Csv:
        return WriteCsv(table, path, options);
    }
}

} // namespace htrb::view
