#include "readback.h"
#include "view/export.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qzlib/str.h>

using namespace htrb;
using namespace htrb::view;

namespace {

TMessdaten sample(int satznr) {
    TMessdaten r;
    r.SATZNR = satznr;
    r.ZEITPUNKT = 45352.25 + satznr / 86400.0; // 01.03.2024 06:00:0n
    r.ZEIT_STD = 12.5 + satznr;
    r.RegelModus = 1;
    r.Trend = true;
    r.TC[0] = 150.125 + satznr;
    r.I_DRM_SUM = -0.0625;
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

int col(const char* name) {
    return RecordColumnIndex(name);
}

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
                EXPECT_EQ(header[c][0].toString(), table.column(c).name) << file;
                EXPECT_TRUE(header[c][2].toBool()) << file << " header bold";
            }
        }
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
        EXPECT_TRUE(sheets[0]["rows"][2][col("EREIGNIS")][0].isNull()) << file << " empty text stays empty";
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
        EXPECT_EQ(seen, (std::vector<int>{100, 200})) << file;
    }
}

TEST(Export, UnwritableTargetReportsAnError) {
    const RecordTable table = sampleTable(1);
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
    EXPECT_GT(QFile(path).size(), 109 * 128 * 512);
    QProcess p;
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
