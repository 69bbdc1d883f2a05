#pragma once
// Reads an exported workbook back with Debian's Python readers (openpyxl for XLSX, xlrd for XLS):
// per sheet its name and every cell's value, number format and boldness.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

inline const char* kReadBackScript = R"PY(
import json, sys, datetime
path = sys.argv[1]
out = []
def value(v):
    if isinstance(v, datetime.datetime): return v.isoformat()
    return v
if path.endswith('.xlsx'):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    for ws in wb.worksheets:
        rows = [[[value(c.value), c.number_format, bool(c.font.b)] for c in row] for row in ws.iter_rows()]
        out.append({'name': ws.title, 'rows': rows})
else:
    import xlrd
    wb = xlrd.open_workbook(path, formatting_info=True)
    for ws in wb.sheets():
        rows = []
        for r in range(ws.nrows):
            row = []
            for c in range(ws.ncols):
                cell = ws.cell(r, c)
                xf = wb.xf_list[cell.xf_index]
                fmt = wb.format_map[xf.format_key].format_str
                v = cell.value
                if cell.ctype == xlrd.XL_CELL_DATE:
                    v = xlrd.xldate.xldate_as_datetime(v, wb.datemode).isoformat()
                if cell.ctype == xlrd.XL_CELL_EMPTY: v = None
                row.append([v, fmt, bool(wb.font_list[xf.font_index].bold)])
            rows.append(row)
        out.append({'name': ws.name, 'rows': rows})
print(json.dumps(out))
)PY";

inline QJsonArray ReadBackWorkbook(const QString& path, QString* error) {
    QProcess p;
    p.start("/usr/bin/python3", {"-c", kReadBackScript, path});
    p.waitForFinished(60000);
    if (p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// Every sheet's name and cell values only (openpyxl in read-only mode, fast enough for thousands of
// rows): numbers as Python reads them from the file, date cells as ISO text, empty cells as null.
inline const char* kReadValuesScript = R"PY(
import json, sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
out = []
for ws in wb.worksheets:
    rows = [[v.isoformat() if isinstance(v, datetime.datetime) else v for v in row]
            for row in ws.iter_rows(values_only=True)]
    out.append({'name': ws.title, 'rows': rows})
print(json.dumps(out))
)PY";

inline QJsonArray ReadBackValues(const QString& path, QString* error) {
    QProcess p;
    p.start("/usr/bin/python3", {"-c", kReadValuesScript, path});
    p.waitForFinished(300000);
    if (p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}
