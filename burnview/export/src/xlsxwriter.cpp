// XLSX through libxlsxwriter in constant-memory mode: rows go to disk in order, so memory stays
// flat however many records there are.
#include "sheets.h"

#include <QFile>
#include <xlsxwriter.h>

namespace htrb::view {
namespace {

struct Formats {
    lxw_format* bold;
    lxw_format* decimals0;
    lxw_format* decimals2;
    lxw_format* dateTime;
};

Formats addFormats(lxw_workbook* wb) {
    Formats f{workbook_add_format(wb), workbook_add_format(wb), workbook_add_format(wb),
              workbook_add_format(wb)};
    format_set_bold(f.bold);
    format_set_num_format(f.decimals0, "0");
    format_set_num_format(f.decimals2, "0.00");
    format_set_num_format(f.dateTime, "dd.mm.yyyy hh:mm:ss");
    return f;
}

void check(lxw_error e, const QString& path) {
    if (e != LXW_NO_ERROR)
        throw ExportError(QStringLiteral("Fehler beim Schreiben von %1: %2")
                              .arg(path, QString::fromLatin1(lxw_strerror(e)))
                              .toStdString());
}

} // namespace

void WriteXlsx(const RecordTable& table, const QString& path, const ExportOptions& options) {
    const QByteArray fileName = QFile::encodeName(path);
    const int columns = table.columnCount();
    lxw_workbook_options wo{};
    wo.constant_memory = LXW_TRUE;
    // Parts beyond 4 GB need ZIP64; small files stay readable by old readers without it.
    wo.use_zip64 = double(table.rowCount()) * columns > 2e7 ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(fileName.constData(), &wo);
    if (!wb) throw ExportError::NotWritable(path);
    const Formats f = addFormats(wb);

    std::vector<QByteArray> header;
    std::vector<lxw_format*> numberFormat(size_t(columns), nullptr);
    for (int c = 0; c < columns; ++c) {
        header.push_back(table.column(c).name.toUtf8());
        const ColumnType t = table.column(c).type;
        numberFormat[c] = t == ColumnType::DateTime              ? f.dateTime
                          : ExportDecimals(table.column(c)) == 2 ? f.decimals2
                                                                 : f.decimals0;
    }
    const int perSheet = detail::RowsPerSheet(options);
    const int sheets = detail::SheetCount(table.rowCount(), perSheet);
    lxw_error error = LXW_NO_ERROR;
    for (int s = 0; s < sheets && error == LXW_NO_ERROR; ++s) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, SheetName(s).toUtf8().constData());
        for (int c = 0; c < columns; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), header[c].constData(), f.bold);
        const int first = s * perSheet, last = std::min(table.rowCount(), first + perSheet);
        for (int row = first; row < last; ++row) {
            const lxw_row_t xlRow = lxw_row_t(row - first + 1);
            for (int c = 0; c < columns; ++c) {
                if (table.column(c).type == ColumnType::Text) {
                    const QString& text = table.text(c, row);
                    if (!text.isEmpty())
                        error =
                            worksheet_write_string(ws, xlRow, lxw_col_t(c),
                                                   detail::CleanCellText(text).toUtf8().constData(), nullptr);
                } else {
                    error = worksheet_write_number(ws, xlRow, lxw_col_t(c), table.number(c, row),
                                                   numberFormat[c]);
                }
                if (error != LXW_NO_ERROR) break;
            }
            if (error != LXW_NO_ERROR) break;
            detail::Progress(options, row + 1);
        }
    }
    const lxw_error closed = workbook_close(wb);
    check(error, path);
    check(closed, path);
}

} // namespace htrb::view
