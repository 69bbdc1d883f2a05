/*
 * Exercises ExportRecords for xlsx, xls and csv. Workbooks are read back with ReadBackWorkbook or
 * ReadBackValues to check values, number formats and the split into sheets, and csv bytes are
 * checked against the process-wide separators. Further tests cover progress reports, a stopped
 * export, an unwritable target and an xls big enough for an extended sector table. sample derives
 * each value from the record number, so the expected cells follow directly.
 */
#include "readback.h"
#include "view/export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <qzlib/str.h>

using namespace htrb;
using namespace htrb::view;

namespace {

TMessdaten sample(int satznr) {
    TMessdaten r;
    r.SATZNR = satznr;
    // Record 3 thus has ZEIT_STD 15.5 and TC[0] 153.125, and its time lies three seconds after
    // record 0's would.
    r.ZEITPUNKT = 45352.25 + satznr / 86400.0; // 01.03.2024 06:00:0n
    r.ZEIT_STD = 12.5 + satznr;
    r.RegelModus = 1;
    r.Trend = true;
    r.TC[0] = 150.125 + satznr;
    r.I_DRM_SUM = -0.0625;
    // Record 2 gets no event text; the others carry a semicolon, quotes and a non-ASCII letter to
    // test quoting.
    r.EREIGNIS = satznr == 2 ? QString() : QString::fromUtf8("Grenzwert Ü; \"3\"");
    r.STATUS = "B1";
    return r;
}

RecordTable sampleTable(int records) {
    RecordTable t;
    for (int i = 1; i <= records; ++i)
        t.append(sample(i));
    return t;
}

// A date-time number as openpyxl gives it (whole seconds here).
QString isoText(double dateTime) {
    // Rounding to whole milliseconds first keeps a floating remainder out; whole days are added to
    // the epoch day, the rest gives the time, so 0.25 day gives 06:00:00.
    const long long ms = std::llround(dateTime * 86400000.0);
    return QDate(1899, 12, 30).addDays(ms / 86400000).toString(Qt::ISODate) + u'T' +
           QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)).toString(QStringLiteral("HH:mm:ss"));
}

int col(const char* name) {
    return RecordColumnIndex(name);
}

// Swaps the process-wide list and decimal separators for one scope and restores the old ones on
// destruction, so no case leaks into the next.
struct Separators {
    Separators(QChar list, QChar decimal)
        : list_(qz::formats().listSeparator), dec_(qz::formats().decimalSeparator) {
        qz::formats().listSeparator = list;
        qz::formats().decimalSeparator = decimal;
    }
    ~Separators() {
        qz::formats().listSeparator = list_;
        qz::formats().decimalSeparator = dec_;
    }
    QChar list_, dec_;
};

} // namespace

TEST(Export, WorkbooksReadBackWithTypesFormatsAndFurtherSheets) {
    QTemporaryDir dir;
    const RecordTable table = sampleTable(3);
    for (const char* file : {"m.xlsx", "m.xls"}) {
        const QString path = dir.filePath(file);
        ExportOptions o;
        o.format = FormatOfFileName(path);
        // Sheet one gets the header and records 1 and 2 (3 rows), sheet two, named data 2, the
        // header and record 3.
        o.rowsPerSheet = 2; // a third record continues on a second sheet
        ExportRecords(table, path, o);
        QString error;
        const QJsonArray sheets = ReadBackWorkbook(path, &error);
        ASSERT_EQ(sheets.size(), 2) << file << error.toStdString();
        EXPECT_EQ(sheets[0]["name"].toString(), "data");
        EXPECT_EQ(sheets[1]["name"].toString(), "data 2");
        const int rowsPerSheet[] = {3, 2};
        for (int s = 0; s < 2; ++s) {
            const QJsonArray rows = sheets[s]["rows"].toArray();
            ASSERT_EQ(rows.size(), rowsPerSheet[s]) << file;
            const QJsonArray header = rows[0].toArray();
            ASSERT_EQ(header.size(), table.columnCount()) << file;
            for (int c = 0; c < table.columnCount(); ++c) {
                // Each cell reads back as value, number format and bold flag.
                EXPECT_EQ(header[c][0].toString(), table.column(c).name) << file;
                EXPECT_TRUE(header[c][2].toBool()) << file << " header bold";
            }
        }
        // Row 1 of the second sheet is record 3.
        const QJsonArray third = sheets[1]["rows"][1].toArray();
        const struct {
            const char* column;
            QJsonValue value;
            const char* format;
        } cells[] = {
            {"ZEITPUNKT", "2024-03-01T06:00:03", "dd.mm.yyyy hh:mm:ss"},
            {"SATZNR", 3, "0"},
            {"ZEIT_STD", 15.5, "0"}, // full value, shown without decimals
            {"TC_01", 153.125, "0.00"},
            {"I_DRM_SUM", -0.0625, "0.00"},
            {"REGELMODUS", 1, "0"},
            {"TRENDBEACHTEN", 1, "0"},
            {"EREIGNIS", QString::fromUtf8("Grenzwert Ü; \"3\""), "General"},
            {"STATUS", "B1", "General"},
        };
        for (const auto& c : cells) {
            const QJsonArray cell = third[col(c.column)].toArray();
            EXPECT_EQ(cell[0], c.value) << file << " " << c.column;
            EXPECT_EQ(cell[1].toString(), c.format) << file << " " << c.column;
            EXPECT_FALSE(cell[2].toBool()) << file << " " << c.column;
        }
        // Record 2's empty event text reads back as no value.
        EXPECT_TRUE(sheets[0]["rows"][2][col("EREIGNIS")][0].isNull()) << file << " empty text stays empty";
    }
}

TEST(Export, XlsxKeepsEveryValueAtFullPrecisionAcrossPiecesAndSheets) {
    // More records than one compressed piece holds, split over two sheets, with numbers that need all
    // 17 digits, the extremes of doubles and a value no reader takes (its cell stays empty).
    QTemporaryDir dir;
    // 2500 records at 2000 per sheet give 2000 plus 500.
    RecordTable table = sampleTable(2500);
    const double special[] = {0.1 + 0.2,
                              1.0 / 3,
                              -1e-300,
                              5e-324,
                              1e22,
                              123456789.12345678,
                              -0.0,
                              2.2250738585072014e-308,
                              1.7976931348623157e308,
                              -98765.4321};
    // Every third row takes a special value, others (row + 1) / 7 + c / 3, so neighbouring cells
    // differ.
    for (int c = 0; c < table.columnCount(); ++c)
        if (table.column(c).type == ColumnType::Float)
            for (int row = 0; row < table.rowCount(); ++row)
                table.numberColumn(c)[row] =
                    row % 3 == 0 ? special[(c + row) % 10] : (row + 1) / 7.0 + c / 3.0;
    const int nanColumn = col("TC_05");
    // Record 1701 is row 1701 of the first sheet, counting the header as row 0.
    table.numberColumn(nanColumn)[1700] = std::nan("");
    const QString path = dir.filePath("p.xlsx");
    ExportOptions o;
    o.rowsPerSheet = 2000;
    ExportRecords(table, path, o);

    QString error;
    const QJsonArray sheets = ReadBackValues(path, &error);
    ASSERT_EQ(sheets.size(), 2) << error.toStdString();
    int mismatches = 0;
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(sheets[s]["name"].toString(), SheetName(s));
        const QJsonArray rows = sheets[s]["rows"].toArray();
        const int first = s * 2000, count = s == 0 ? 2000 : 500;
        ASSERT_EQ(rows.size(), count + 1);
        for (int c = 0; c < table.columnCount(); ++c)
            EXPECT_EQ(rows[0][c].toString(), table.column(c).name);
        // Stops looking after five mismatches so a broken export does not flood the output.
        for (int i = 0; i < count && mismatches < 5; ++i) {
            const int row = first + i;
            const QJsonArray cells = rows[i + 1].toArray();
            ASSERT_EQ(cells.size(), table.columnCount());
            for (int c = 0; c < table.columnCount(); ++c) {
                const QJsonValue cell = cells[c];
                bool same;
                switch (table.column(c).type) {
                case ColumnType::Text:
                    same =
                        table.text(c, row).isEmpty() ? cell.isNull() : cell.toString() == table.text(c, row);
                    break;
                case ColumnType::DateTime:
                    // Date-time cells come back as ISO text and are compared through isoText.
                    same = cell.toString() == isoText(table.number(c, row));
                    break;
                default:
                    // Finite numbers must match bit for bit as doubles; non-finite ones must read
                    // back empty.
                    same = std::isfinite(table.number(c, row))
                               ? cell.isDouble() && cell.toDouble() == table.number(c, row)
                               : cell.isNull();
                }
                if (!same && ++mismatches <= 5)
                    ADD_FAILURE()
                        << "record " << row + 1 << " " << table.column(c).name.toStdString() << ": "
                        << QJsonDocument(QJsonArray{cell}).toJson(QJsonDocument::Compact).toStdString();
            }
        }
    }
    EXPECT_TRUE(sheets[0]["rows"][1701][nanColumn].isNull());
}

TEST(Export, StoppedHalfWayLeavesNoFileBehind) {
    // A progress function that throws stops the export: no file appears, an existing one stays as it was.
    QTemporaryDir dir;
    const RecordTable table = sampleTable(3000);
    struct Stop {};
    for (const char* name : {"s.xlsx", "s.xls", "s.csv"})
        for (const bool existing : {false, true}) {
            const QString path = dir.filePath(name);
            if (existing) {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("the earlier export");
            }
            ExportOptions o;
            o.format = FormatOfFileName(path);
            std::vector<int> seen;
            o.progress = [&](int n) {
                seen.push_back(n);
                // Thrown at record 1500, halfway through the 3000 records.
                if (n == 1500) throw Stop{};
            };
            EXPECT_THROW(ExportRecords(table, path, o), Stop) << name;
            EXPECT_EQ(seen.back(), 1500) << name;
            // Hidden files are listed too, so a temporary file left behind would show up.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                      existing ? QStringList{name} : QStringList{})
                << name;
            QFile after(path);
            if (existing) {
                ASSERT_TRUE(after.open(QIODevice::ReadOnly));
                EXPECT_EQ(after.readAll(), "the earlier export");
            }
            QFile::remove(path);
        }
}

TEST(Export, CsvUsesTheProcessSeparators) {
    QTemporaryDir dir;
    const RecordTable table = sampleTable(1);
    const struct {
        QChar list, decimal;
        const char* start; // of the record line
    } cases[] = {
        {u';', u',', "01.03.2024 06:00:01;1;13,5;\"Grenzwert \xDC; \"\"3\"\"\";B1;151,125;"},
        {u',', u',', "01.03.2024 06:00:01,1,\"13,5\",\"Grenzwert \xDC; \"\"3\"\"\",B1,\"151,125\","},
        {u';', u'.', "01.03.2024 06:00:01;1;13.5;\"Grenzwert \xDC; \"\"3\"\"\";B1;151.125;"},
    };
    for (const auto& c : cases) {
        Separators sep(c.list, c.decimal);
        const QString path = dir.filePath("m.csv");
        ExportOptions o;
        o.format = ExportFormat::Csv;
        ExportRecords(table, path, o);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // The file ends in CR LF, so splitting on LF leaves an empty third part.
        ASSERT_EQ(lines.size(), 3); // header, record, nothing after the last CR LF
        EXPECT_TRUE(lines[0].startsWith(QByteArray("ZEITPUNKT") + char(c.list.unicode()) + "SATZNR"));
        EXPECT_TRUE(lines[1].startsWith(c.start)) << lines[1].left(80).toStdString();
        EXPECT_TRUE(lines[1].endsWith("\r"));
    }
}

TEST(Export, ProgressEveryHundredRecords) {
    QTemporaryDir dir;
    const RecordTable table = sampleTable(250);
    for (const char* file : {"p.csv", "p.xls", "p.xlsx"}) {
        std::vector<int> seen;
        ExportOptions o;
        o.format = FormatOfFileName(file);
        o.progress = [&](int n) { seen.push_back(n); };
        ExportRecords(table, dir.filePath(file), o);
        // 250 records report at 100 and 200 only, not at the end.
        EXPECT_EQ(seen, (std::vector<int>{100, 200})) << file;
    }
}

TEST(Export, UnwritableTargetReportsAnError) {
    const RecordTable table = sampleTable(1);
    // The folder does not exist, so no file can be created in it.
    for (const char* file : {"/nonexistent/x.csv", "/nonexistent/x.xls", "/nonexistent/x.xlsx"}) {
        ExportOptions o;
        o.format = FormatOfFileName(file);
        EXPECT_THROW(ExportRecords(table, file, o), ExportError) << file;
    }
}

TEST(Export, LargeXlsNeedsAnExtendedSectorTable) {
    // 8 MB of cells need more FAT sectors than the container header can list (an extra DIFAT sector).
    QTemporaryDir dir;
    RecordTable table;
    TMessdaten r = sample(1);
    for (int i = 0; i < 3200; ++i) {
        r.SATZNR = i + 1;
        table.append(r);
    }
    const QString path = dir.filePath("big.xls");
    ExportOptions o;
    o.format = ExportFormat::Xls;
    o.rowsPerSheet = 2000;
    ExportRecords(table, path, o);
    // 109 FAT sectors listed in the header, each covering 128 sectors of 512 bytes; a larger file
    // needs an extra DIFAT sector.
    EXPECT_GT(QFile(path).size(), 109 * 128 * 512);
    QProcess p;
    // xlrd prints name, row count with header, column count and the last SATZNR per sheet: 2000 on
    // the first, 3200 on the second.
    p.start("/usr/bin/python3",
            {"-c",
             "import xlrd,sys\nwb=xlrd.open_workbook(sys.argv[1],on_demand=True)\n"
             "for s in wb.sheets(): print(s.name, s.nrows, s.ncols, int(s.cell_value(s.nrows-1,1)))",
             path});
    p.waitForFinished(120000);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
              QString("data 2001 %1 2000\ndata 2 1201 %1 3200").arg(table.columnCount()))
        << p.readAllStandardError().toStdString();
}
