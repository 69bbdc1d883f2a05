/*
 * Tests the archive writer and helpers beside it. WriteArchive turns an order row and a record
 * table into a sectioned text file at the path ArchiveFileName derives from an order number;
 * ExportFileName adds an extension from a chosen filter; grid layouts are saved and loaded.
 * Archive tests start a TestSite first, as ArchiveFileName resolves inside the site's Archiv
 * folder.
 */
#include "view/archive.h"
#include "view/gridlayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <htrbtest/site.h>
#include <qzlib/str.h>
#include <viewtest/support.h>

using namespace htrb;
using namespace htrb::view;

namespace {

// Index of a column in GridColumns by name, or -1 if no column has it; used to build a column
// order.
int gridIndex(const char* name) {
    for (size_t i = 0; i < GridColumns().size(); ++i)
        if (GridColumns()[i].name == name) return int(i);
    return -1;
}

} // namespace

TEST(Archive, SectionsOrderRowCaptionsAndDisplayTexts) {
    htrbtest::TestSite site;
    ASSERT_TRUE(site.start().ok);
    RecordTable table;
    TMessdaten r;
    // The quarter day adds six hours, which the first record line shows as 06.00.00.
    r.ZEITPUNKT = 45352.25;
    r.SATZNR = 1;
    r.RegelModus = 1;
    r.Einregeln = true;
    // Shown as 1150,8 °C: one decimal, comma as separator, with the unit.
    r.TC[0] = 1150.75;
    table.append(r);
    r.SATZNR = 2;
    r.RegelModus = 0;
    r.Einregeln = false;
    table.append(r);

    // The operator moved TC_01 to the front; every other column follows in design order.
    std::vector<int> order{gridIndex("TC_01")};
    // TC_01 first, every other index after it in order, as the header line check expects.
    for (int i = 0; i < int(GridColumns().size()); ++i)
        if (i != order[0]) order.push_back(i);
    std::vector<int> progress;
    ArchiveInput in;
    // Section headings and the file name use the trimmed M-42, while the MESSNR value keeps its
    // spaces.
    in.messnr = " M-42 ";
    in.orderRow = {{"MESSNR", " M-42 "}, {"T_CASE", "150,5"}, {"DATUM", "01.03.2024"}};
    in.table = &table;
    in.columnOrder = order;
    in.separator = u';';
    in.progress = [&](int n) { progress.push_back(n); };
    const QString path = ArchiveFileName(in.messnr.trimmed());
    EXPECT_EQ(path, QDir(site.path("Archiv")).filePath("M-42.dat"));
    WriteArchive(path, in);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    ASSERT_TRUE(text.endsWith("\r\n"));
    const QStringList lines = text.left(text.size() - 2).split("\r\n");
    // Section heading, three order fields, data heading, column header and two records.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], "[M-42]");
    EXPECT_EQ(lines[1], "MESSNR= M-42 ");
    EXPECT_EQ(lines[2], "T_CASE=150,5");
    EXPECT_EQ(lines[3], "DATUM=01.03.2024");
    EXPECT_EQ(lines[4], "[M-42.Messdaten]");
    EXPECT_TRUE(
        lines[5].startsWith("TC_01;ZEITPUNKT;SATZNR;ZEIT_STD;EREIGNIS;STATUS;REGELMODUS;EINREGELBETRIEB;"));
    EXPECT_EQ(lines[5].split(';').size(), int(GridColumns().size()));
    EXPECT_TRUE(lines[6].startsWith(
        QString::fromUtf8("1150,8 °C;01.03.2024 06.00.00;1;0,0000;;;Chip-Temperatur;Aktiv;")))
        << lines[6].left(90).toStdString();
    // The second record differs in RegelModus and Einregeln, so its texts change and the Einregeln
    // field is empty.
    EXPECT_TRUE(lines[7].contains(QString::fromUtf8(";2;0,0000;;;Gehäuse-Temperatur;;")));
    // Two records never reach a progress report.
    EXPECT_TRUE(progress.empty());
}

TEST(Archive, CommentIsWrittenAsQuotedLines) {
    htrbtest::TestSite site;
    ASSERT_TRUE(site.start().ok);
    const struct {
        const char *comment, *line;
    } cases[] = {{"Zeile 1\r\nZeile 2\nZeile 3", "KOMMENTAR=\"Zeile 1\",\"Zeile 2\",\"Zeile 3\""},
                 {"eine Zeile", "KOMMENTAR=\"eine Zeile\""},
                 {"", "KOMMENTAR="}};
    for (const auto& c : cases) {
        ArchiveInput in;
        in.messnr = "M1";
        in.orderRow = {{"MESSNR", "M1"}, {"KOMMENTAR", QString::fromUtf8(c.comment)}, {"TYP", "T"}};
        in.separator = u';';
        WriteArchive(ArchiveFileName("M1"), in);
        QFile f(ArchiveFileName("M1"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLatin1(f.readAll()).split("\r\n");
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[2], QString::fromUtf8(c.line));
        EXPECT_EQ(lines[3], "TYP=T") << "the comment's lines stay on its one line";
        // mid(10) drops the 10 characters of KOMMENTAR and the equals sign.
        EXPECT_EQ(qz::SplitCsv(lines[2].mid(10)).join('\n'),
                  QString::fromUtf8(c.comment).replace("\r\n", "\n"))
            << "read back as the library reads lists";
    }
}

TEST(Archive, WithoutItsOrderRowTheFileIsNotTouched) {
    htrbtest::TestSite site;
    ASSERT_TRUE(site.start().ok);
    const QString path = ArchiveFileName("M1");
    QFile good(path);
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("[M1]\r\nMESSNR=M1\r\n");
    good.close();
    ArchiveInput in;
    in.messnr = "M1";
    in.separator = u';';
    // With no orderRow WriteArchive throws, and the existing file keeps its bytes.
    EXPECT_THROW(WriteArchive(path, in), ExportError);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    EXPECT_EQ(good.readAll(), "[M1]\r\nMESSNR=M1\r\n");
}

TEST(ExportFileName, TheChosenTypeGivesAMissingExtension) {
    const struct {
        const char *path, *filter, *file;
    } cases[] = {{"/x/out", "CSV (*.csv)", "/x/out.csv"},
                 {"/x/out", "Excel 97-2003 (*.xls)", "/x/out.xls"},
                 {"/x/out", "Excel-Arbeitsmappe (*.xlsx)", "/x/out.xlsx"},
                 {"/x/out", "", "/x/out.xlsx"},
                 {"/x/out.xls", "CSV (*.csv)", "/x/out.xls"}, // a typed extension wins
                 {"", "CSV (*.csv)", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ExportFileName(c.path, c.filter), QString(c.file)) << c.path << " " << c.filter;
}

TEST(Archive, OrderNumbersThatLeaveTheFolderAreRefused) {
    htrbtest::TestSite site;
    ASSERT_TRUE(site.start().ok);
    // Path separators and dot names are refused; other characters such as a colon, star or
    // question mark pass.
    for (const char* bad : {"../x", "a/b", "a\\b", "..", "."})
        EXPECT_THROW(ArchiveFileName(bad), ExportError) << bad;
    EXPECT_NO_THROW(ArchiveFileName("M:1*?"));
}

TEST(GridLayoutFile, RoundTripAndMissingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Rohdatengrid.ini");
    // A missing file gives an empty optional, as does unreadable content further down.
    EXPECT_FALSE(LoadGridLayout(path).has_value());
    GridLayout layout;
    layout.columns = {{"SATZNR", 80, false}, {"ZEITPUNKT", 140, true}, {"TC_01", 0, false}};
    layout.sortColumn = "TC_01";
    layout.descending = true;
    ASSERT_TRUE(SaveGridLayout(path, layout));
    EXPECT_EQ(LoadGridLayout(path), layout);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("kaputt");
    f.close();
    EXPECT_FALSE(LoadGridLayout(path).has_value());
}
