#pragma once
// Export of the loaded records to a spreadsheet file: one header row of column names (bold), one
// row per record; integers with 0 decimals, floats written in full with the grid's decimals as
// their number format, date-times as date cells, texts as text. A sheet that is full continues on
// the next one ("data", "data 2", …) with the header repeated.
#include "view/recordtable.h"
#include <QString>
#include <functional>
#include <stdexcept>

namespace htrb::view {

enum class ExportFormat { Xlsx, Xls, Csv };

struct ExportError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // The two failures every writer reports, worded once.
    static ExportError NotWritable(const QString& path) {
        return ExportError(QStringLiteral("Datei %1 nicht schreibbar").arg(path).toStdString());
    }
    static ExportError WriteFailed(const QString& path) {
        return ExportError(QStringLiteral("Fehler beim Schreiben von %1").arg(path).toStdString());
    }
};

// Called with the record number every 100 records, on the exporting thread. An exception it throws
// stops the export and leaves the call.
using ProgressFn = std::function<void(int)>;

struct ExportOptions {
    ExportFormat format = ExportFormat::Xlsx;
    int rowsPerSheet = 0; // records per sheet; 0: as many as the format holds
    ProgressFn progress;
};

// By the file name's extension; anything unknown is XLSX.
ExportFormat FormatOfFileName(const QString& path);
// The file a save dialog's answer names: a name without extension gets the one of the chosen file
// type ("CSV (*.csv)"), so the format written is the one the operator chose.
QString ExportFileName(const QString& chosenPath, const QString& chosenFilter);
// Records a sheet of the format takes below its header row.
int SheetCapacity(ExportFormat format);
QString SheetName(int sheet); // "data", "data 2", …

// Throws ExportError when the file cannot be written. The file appears under its name only when
// complete: after a failure or a stop an earlier file of that name is as it was, and no other is left.
void ExportRecords(const RecordTable& table, const QString& path, const ExportOptions& options);

// The writers behind ExportRecords (exposed for the benchmarks).
void WriteCsv(const RecordTable& table, const QString& path, const ExportOptions& options);
void WriteXlsx(const RecordTable& table, const QString& path, const ExportOptions& options);
void WriteXls(const RecordTable& table, const QString& path, const ExportOptions& options);

} // namespace htrb::view
