#include "view/export.h"

#include <QFileInfo>

namespace htrb::view {

ExportFormat FormatOfFileName(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("xls")) return ExportFormat::Xls;
    if (ext == QLatin1String("csv")) return ExportFormat::Csv;
    return ExportFormat::Xlsx;
}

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
