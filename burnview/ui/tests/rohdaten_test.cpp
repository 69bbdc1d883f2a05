/*
 * Drives the raw-data window of UiSite on order M100's 30 records. Leaving with a changed column
 * layout asks whether to save it. Archiving writes the order fields and every grid column, even a
 * hidden one. Export goes through a file chooser whose proposal and chosen type are checked, and
 * because the chooser is replaced by a lambda, no dialog opens.
 */
#include "uisite.h"

#include "view/archive.h"
#include "view/gridlayout.h"

#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace viewtest;

namespace {

QStringList archiveLines(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // Latin-1, split on CRLF with empty pieces dropped, so a trailing line end adds no line.
    return QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

// Clicks the raw-data view's export button as an operator does; false when there is none.
bool clickExport(TFoRohdaten& raw) {
    const QList<QPushButton*> buttons = raw.findChildren<QPushButton*>();
    // Matches the caption exactly; a false result lets the caller fail with ASSERT.
    auto exportButton = std::find_if(buttons.begin(), buttons.end(),
                                     [](QPushButton* b) { return b->text() == "Export (XLSX, XLS, CSV)"; });
    if (exportButton == buttons.end()) return false;
    QTest::mouseClick(*exportButton, Qt::LeftButton);
    return true;
}

} // namespace

TEST(Rohdaten, ChangedColumnAsksBeforeLeavingAndYesSavesTheLayout) {
    UiSite s;
    s.main->chooseOrder("M100");
    TFoRohdaten& raw = s.rohdaten;
    raw.show();
    EXPECT_EQ(raw.bandCaption(), "Versuch M100");
    EXPECT_EQ(raw.model()->rowCount(), 30);
    EXPECT_EQ(raw.model()->columnCount(), int(GridColumns().size()));
    EXPECT_FALSE(raw.layoutChanged());
    // Moving the current cell already counts as a layout change.
    raw.grid()->setCurrentIndex(raw.model()->index(0, 5));
    EXPECT_TRUE(raw.layoutChanged());
    // Column 5 goes to the front, and the saved layout then starts with REGELMODUS.
    raw.grid()->horizontalHeader()->moveSection(5, 0);
    // The save question is answered Yes, so back() writes the layout file.
    s.site.answerNext(qz::DialogAnswer::Yes);
    raw.back();
    ASSERT_FALSE(s.site.dialogs().empty());
    EXPECT_EQ(s.site.dialogs().back().text, QString::fromUtf8("Änderungen der Darstellung speichern ?"));
    EXPECT_EQ(s.site.dialogs().back().kind, qz::DialogKind::YesNoCancel) << "Ja, Nein and Abbrechen";
    const auto saved = LoadGridLayout(GridLayoutFileName());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->columns.front().name, "REGELMODUS");

    // Escape leaves without asking.
    raw.show();
    const size_t asked = s.site.dialogs().size();
    raw.grid()->setCurrentIndex(raw.model()->index(0, 7));
    // Escape leaves without the question, even after a change.
    QTest::keyClick(&raw, Qt::Key_Escape);
    EXPECT_EQ(s.site.dialogs().size(), asked);
}

TEST(Rohdaten, ArchiveHoldsHiddenColumnsWhichStayHidden) {
    UiSite s;
    s.main->chooseOrder("M100");
    TFoRohdaten& raw = s.rohdaten;
    raw.setRecords(s.main->records(), "M100", OrderRowTexts(s.dm.htrbDB(), 1));
    raw.show();
    QHeaderView* h = raw.grid()->horizontalHeader();
    h->setSectionHidden(1, true); // SATZNR
    ASSERT_TRUE(raw.archive());
    const QStringList lines = archiveLines(ArchiveFileName("M100"));
    const int orderColumns = int(schema::AuftraegeColumns().size());
    // The lines are the section header, one line per order column, the data section header, the
    // caption line and 30 records.
    ASSERT_EQ(lines.size(), 1 + orderColumns + 2 + 30);
    EXPECT_EQ(lines[0], "[M100]");
    EXPECT_EQ(lines[1], "MESSNR=M100");
    EXPECT_TRUE(lines.contains("BAUNR=B-7"));
    EXPECT_EQ(lines[1 + orderColumns], "[M100.Messdaten]");
    QStringList captions;
    for (const GridColumn& g : GridColumns())
        captions << g.name;
    // The caption line names every grid column, hidden SATZNR included.
    EXPECT_EQ(lines[2 + orderColumns], captions.join(';'));
    // Record 30 is at 01.03.2024 06:00 + 29 h = 02.03.2024 11:00, with ZEIT_STD 29 written with
    // four decimals.
    EXPECT_TRUE(lines.last().startsWith("02.03.2024 11.00.00;30;29,0000;;B;"));
    EXPECT_TRUE(h->isSectionHidden(1));
    EXPECT_EQ(raw.progressSteps(), std::vector<int>{});
}

TEST(Rohdaten, ExportThroughTheSaveDialogProposal) {
    UiSite s;
    s.main->chooseOrder("M100");
    TFoRohdaten& raw = s.rohdaten;
    QTemporaryDir dir;
    QString proposed;
    raw.chooseExportFile = [&](const QString& proposal) {
        proposed = proposal;
        return TFoRohdaten::ExportChoice{dir.filePath("out.csv"), "Excel-Arbeitsmappe (*.xlsx)"};
    };
    raw.show();
    ASSERT_TRUE(clickExport(raw));
    // The proposal is the order number with .xlsx, placed in Exportpath.
    EXPECT_EQ(proposed, qz::JoinPath(qz::paths().Exportpath, "M100.xlsx"));
    QFile f(dir.filePath("out.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // There are 31 line ends, for a header and 30 records: the .csv in the name is written as text
    // although the workbook filter was chosen.
    EXPECT_EQ(f.readAll().count('\n'), 31);
}

TEST(Rohdaten, ExportWritesTheChosenTypeWhenTheNameHasNoExtension) {
    UiSite s;
    s.main->chooseOrder("M100");
    TFoRohdaten& raw = s.rohdaten;
    QTemporaryDir dir;
    raw.chooseExportFile = [&](const QString&) {
        return TFoRohdaten::ExportChoice{dir.filePath("ohne"), "CSV (*.csv)"};
    };
    raw.show();
    ASSERT_TRUE(clickExport(raw));
    // The extension of the chosen filter is appended to a name that has none.
    EXPECT_FALSE(QFile::exists(dir.filePath("ohne")));
    QFile f(dir.filePath("ohne.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray header = f.readLine();
    // PK would begin a zip-based workbook.
    EXPECT_FALSE(header.startsWith("PK")) << "a CSV file, not a workbook";
    EXPECT_TRUE(header.contains(";SATZNR;")) << header.toStdString();
}
