/*
 * Writes the fixture order's report to a temporary PDF with WriteReportPdf and reads it back
 * through the pdftotext and pdfinfo tools, so the assertions check the text a reader sees rather
 * than the painter calls. fixtureContent builds the ReportContent from the shared fixture records
 * and order, with a fixed creation time that the report number on every page is expected to
 * contain. hasLine matches multiline regular expressions because -layout keeps each table row on
 * one line, with runs of spaces between columns. Further tests cover chart placement through the
 * draw callback, the event table running over pages, failed or uncommitted writes, file-name
 * cleaning and outage pairing.
 */
#include "view/report/document.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <viewtest/reportfixture.h>
#include <viewtest/support.h>

using namespace htrb;
using namespace htrb::view;
using namespace htrb::view::report;

namespace {

// The text of a PDF as poppler reads it, page by page (pages end with a form feed).
QStringList pdfPages(const QString& path) {
    QProcess p;
    // -layout keeps table columns on one line separated by spaces, and the trailing "-" sends the
    // text to standard output instead of a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
    // on a timeout or a failed run the test is marked failed and whatever output exists is still
    // split.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    // pdftotext ends the last page with a form feed too, so the split leaves one empty trailing
    // element; dropping it makes pages.size() the page count that the page-numbering check
    // compares against.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Charts default to none, so the report has no chart pages and page 0 is the header page. The
// storage-cycle name given to EvaluateOrder keeps the fixture's many Speicherzyklus records out of
// the event list checked below.
ReportContent fixtureContent(std::vector<QString> charts = {}) {
    RecordTable t;
    for (const TMessdaten& r : viewtest::ReportRecords())
        t.append(r);
    ReportContent c;
    c.order = viewtest::ReportOrder();
    c.evaluation = EvaluateOrder(t, c.order, ReportCriteria{}, {"Speicherzyklus"});
    c.chartTitles = std::move(charts);
    // The product line and the creation time reappear in every page footer; the report number
    // checked below joins the order number with this time, 2024-03-04 08:15 giving
    // 20240304-081500.
    c.productLine = "HTRB 519 (build 1.0.0.0 kalmeron elektronik)";
    c.created = QDateTime(QDate(2024, 3, 4), QTime(8, 15));
    return c;
}

// MultilineOption lets ^ and $ anchor at each line of the page text, so a pattern can match one
// table row; without it ^ would match only at the start of the whole text.
bool hasLine(const QString& text, const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).hasMatch();
}

class ReportDocument : public ::testing::Test {
protected:
    void SetUp() override {
        // Fails every test of the fixture up front when the tool is absent, instead of each test
        // failing later on a process that never started.
        ASSERT_FALSE(QStandardPaths::findExecutable("pdftotext").isEmpty())
            << "pdftotext missing: scripts/install-deps installs poppler-utils";
    }
    // Each test gets its own directory, removed with the fixture, so file names such as r.pdf can
    // repeat across tests.
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReportDocument, VerdictsAndValuesReadBackFromThePdf) {
    const QString path = dir.filePath("r.pdf");
    // An empty string means success; any other value is the error text, which the failed assertion
    // prints.
    ASSERT_EQ(WriteReportPdf(path, fixtureContent()), QString());
    const QStringList pages = pdfPages(path);
    ASSERT_GE(pages.size(), 3);
    // Joined with the form feed so a pattern anchored with ^ still matches a table row at the
    // start of any page.
    const QString all = pages.join('\f');

    // Header page: the order, the run from the records, the result.
    EXPECT_TRUE(pages[0].contains("Prüfbericht HTRB-Versuch"));
    EXPECT_TRUE(pages[0].contains("Mess-Nr. HTRB-2024-017"));
    // Records 21 and 22 are left out of the fixture, so the header reports two missing records as
    // one range.
    EXPECT_TRUE(hasLine(pages[0], R"(Fehlende Satz-Nr\.\s+2: 21-22)")) << pages[0].toStdString();
    // 38 is records 1 … 40 without the two lost ones.
    EXPECT_TRUE(hasLine(pages[0], R"(Anzahl Sätze\s+38)"));
    EXPECT_TRUE(hasLine(pages[0], R"(Erster Satz\s+01\.03\.2024 06:00:00 \(0,00 h\))"));
    // Eight occupied positions plus empty position 9: 5 + 3 + 1 = 9 verdicts.
    EXPECT_TRUE(pages[0].contains("5 bestanden, 3 nicht bestanden, 1 nicht belegt"));
    EXPECT_TRUE(pages[0].contains("Nicht bestanden: Pos. 3 (DUT-3), Pos. 5 (DUT-5), Pos. 6 (DUT-6)"));

    // Values per side: position 3's negative side from 0,100 to 0,800 mA, ratio 8.
    EXPECT_TRUE(hasLine(all, R"(^\s*3\s+DUT-3\s+0,100\s+0,800\s+0,100\s+0,800\s+8,00\s+0,05)"))
        << all.toStdString();
    // Position 5's positive side reads 0 from record 10 (hour 9) on, so its end value is 0,000 and
    // its row carries the switch-off event.
    EXPECT_TRUE(hasLine(all, R"(^\s*5\s+DUT-5\s+0,105\s+0,000\s.*9,00 h: Grenzwertverletzung I\+\[5\])"));
    // Empty position 9 shows a dash in each of its eleven value columns, then the note nicht
    // belegt.
    EXPECT_TRUE(hasLine(all, R"(^\s*9\s+–(\s+–){10}\s+nicht belegt)"));

    // Events without the storage cycles.
    EXPECT_TRUE(hasLine(all, R"(^\s*10\s+01\.03\.2024 15:00:00\s+9,00\s+Grenzwertverletzung I\+\[5\])"));
    EXPECT_TRUE(hasLine(all, R"(^\s*30\s+02\.03\.2024 11:00:00\s+29,00\s+Manuell Stop)"));
    // The fixture stores Speicherzyklus on every other record; none of them may appear anywhere in
    // the report.
    EXPECT_FALSE(all.contains("Speicherzyklus"));

    // The verdict per device and the criteria in use.
    const struct {
        int position;
        const char* line;
    } verdicts[] = {
        {1, R"(^\s*1\s+DUT-1\s+bestanden\s+bestanden\s+bestanden\s*$)"},
        {3,
         R"(^\s*3\s+DUT-3\s+bestanden\s+nicht bestanden\s+nicht bestanden\s+Seite -: I Ende 0,800 mA > 5 × I)"},
        {5,
         R"(^\s*5\s+DUT-5\s+nicht bestanden\s+bestanden\s+nicht bestanden\s+Seite \+: Abschaltung bei 9,00 h)"},
        {6,
         R"(^\s*6\s+DUT-6\s+bestanden\s+nicht bestanden\s+nicht bestanden\s+Seite -: I Ende 1,200 mA > i max)"},
        {8, R"(^\s*8\s+DUT-8\s+bestanden\s+nicht belegt\s+bestanden\s*$)"},
        {9, R"(^\s*9\s+nicht belegt\s+nicht belegt\s+nicht belegt\s*$)"},
    };
    EXPECT_TRUE(all.contains("Bewertung je Prüfling"));
    // Rows without a reason are anchored at the line end too, so any extra text after the overall
    // verdict fails the match.
    for (const auto& v : verdicts)
        EXPECT_TRUE(hasLine(all, QString::fromUtf8(v.line))) << v.position << "\n" << all.toStdString();
    EXPECT_TRUE(all.contains("Bewertungskriterien"));
    EXPECT_FALSE(all.contains(".INI")); // no internal file a customer cannot know
    // 5 is the leakage factor of the default ReportCriteria used in fixtureContent.
    EXPECT_TRUE(all.contains("Sperrstrom an jedem Messpunkt und am Ende ≤ 5 × Sperrstrom Anfang"));

    // Every page: product line, report number and page number; the last one ends the report.
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains("HTRB 519 (build 1.0.0.0 kalmeron elektronik)")) << i;
        EXPECT_TRUE(pages[i].contains("Prüfbericht Nr. HTRB-2024-017-20240304-081500")) << i;
        EXPECT_TRUE(pages[i].contains(QString("Seite %1 von %2").arg(i + 1).arg(pages.size()))) << i;
        // Exactly one page, the last, carries the closing line.
        EXPECT_EQ(pages[i].contains("Ende des Prüfberichts"), i == pages.size() - 1) << i;
    }
}

// A running order's verdicts are marked provisional; an order without records gets no verdict.
TEST_F(ReportDocument, ProvisionalAndNoDataResultsSaySo) {
    ReportContent running = fixtureContent();
    // Only the status changes; the verdicts stay but are labelled provisional with the time of the
    // last record, record 40.
    running.order.Status = OrderStatus::Running;
    ASSERT_EQ(WriteReportPdf(dir.filePath("running.pdf"), running), QString());
    EXPECT_TRUE(pdfPages(dir.filePath("running.pdf"))[0].contains(
        "(vorläufig: Versuch nicht beendet, Stand letzter Satz 02.03.2024 21:00:00)"));

    ReportContent empty = fixtureContent();
    // Evaluated again against an empty table, so the order data stays but no record exists.
    empty.evaluation = EvaluateOrder(RecordTable(), empty.order, ReportCriteria{}, {});
    ASSERT_EQ(WriteReportPdf(dir.filePath("empty.pdf"), empty), QString());
    const QString first = pdfPages(dir.filePath("empty.pdf"))[0];
    EXPECT_TRUE(first.contains("keine Messdaten: keine Bewertung")) << first.toStdString();
    // No side may be judged failed without data.
    EXPECT_FALSE(first.contains("nicht bestanden"));
}

TEST_F(ReportDocument, PagesAreA4LandscapeAndChartsGetHalfAPageEach) {
    const QString path = dir.filePath("r.pdf");
    // Collects each callback's chart index and target rectangle in call order.
    std::vector<std::pair<int, QRectF>> drawn;
    const QString error = WriteReportPdf(path, fixtureContent({"HV", "Temp", "ID/IR"}),
                                         [&](QPainter& p, int chart, const QRectF& r) {
                                             drawn.emplace_back(chart, r);
                                             // Draws one line so each chart area holds something
                                             // in the PDF.
                                             p.drawLine(r.topLeft(), r.bottomRight());
                                         });
    ASSERT_EQ(error, QString());
    // One callback per chart title, indices counted from 0.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].first, 0);
    EXPECT_EQ(drawn[2].first, 2);
    // Two charts share a page, one above the other, each close to half of it.
    EXPECT_EQ(drawn[0].second.height(), drawn[1].second.height());
    EXPECT_GT(drawn[1].second.top(), drawn[0].second.bottom());
    EXPECT_GT(drawn[0].second.height(), 793.7 / 2 - 70);
    EXPECT_GT(drawn[0].second.width(), 1000);

    QProcess info;
    info.start("pdfinfo", {path});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // pdfinfo reports the page size in points; A4 landscape is about 842 × 595, and the width may
    // also print as 841.
    EXPECT_TRUE(hasLine(text, R"(Page size:\s+84[12](\.\d+)? x 595(\.\d+)? pts \(A4\))"))
        << text.toStdString();
    // The document title carries the order number.
    EXPECT_TRUE(hasLine(text, R"(Title:\s+Prüfbericht HTRB-2024-017)")) << text.toStdString();
    // The header page, two chart pages (the third chart alone on the second), then the tables.
    const QStringList pages = pdfPages(path);
    // Header page, two chart pages and at least one table page: five pages or more.
    ASSERT_GE(pages.size(), 5);
    EXPECT_TRUE(pages[1].contains("Messkurven (Zeitachse in Stunden)"));
    EXPECT_TRUE(pages[2].contains("Messkurven (Zeitachse in Stunden)"));
    // The first table page follows directly after the chart pages.
    EXPECT_TRUE(pages[3].contains("Kennwerte Seite + (DRM)"));
}

TEST_F(ReportDocument, ManyEventsRunOverPagesWithTheirHeaderRepeated) {
    ReportContent c = fixtureContent();
    for (int i = 0; i < 200; ++i)
        c.evaluation.events.push_back({100 + i, 45360.0, 200.0 + i, QString("Fortsetzung %1").arg(i)});
    const QString path = dir.filePath("r.pdf");
    ASSERT_EQ(WriteReportPdf(path, c), QString());
    const QStringList pages = pdfPages(path);
    int withEventHeader = 0;
    for (const QString& page : pages)
        withEventHeader += hasLine(page, R"(Satz-Nr\.\s+Zeitpunkt\s+Zeit \[h\]\s+Ereignis)") ? 1 : 0;
    EXPECT_GE(withEventHeader, 3);
    // The verdicts follow the last event.
    const auto pageOf = [&](const char* text) {
        for (int i = 0; i < pages.size(); ++i)
            if (pages[i].contains(QString::fromUtf8(text))) return i;
        return -1;
    };
    EXPECT_GE(pageOf("Fortsetzung 199"), 0);
    // The verdict table starts on a later page than the last event.
    EXPECT_GT(pageOf("Bewertung je Prüfling"), pageOf("Fortsetzung 199"));
}

TEST_F(ReportDocument, UnwritablePathIsReportedAndAnOldReportStays) {
    const QString missing = dir.filePath("no/such/folder/r.pdf");
    // The folder does not exist, so the file cannot be opened and the error names the full path.
    const QString error = WriteReportPdf(missing, fixtureContent());
    EXPECT_TRUE(error.startsWith("Datei " + missing + " nicht schreibbar")) << error.toStdString();

    // A report that is not completed leaves the file of the same name untouched.
    const QString path = dir.filePath("old.pdf");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old report");
    old.close();
    {
        // The report is fully rendered, but the ReportPdf is destroyed at the end of the block
        // without being committed; the read-back below shows the file of that name still holds the
        // old bytes.
        ReportPdf pdf(path);
        QPainter painter(pdf.device());
        pdf.render(painter, fixtureContent(), {});
        // The painter is ended while pdf, whose device it paints on, still exists.
        painter.end();
        // no commit: the operator cancelled, or writing failed
    }
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old report"));
}

TEST(ReportFileName, OrderNumberBecomesAFileNameInTheFolder) {
    const struct {
        const char* messnr;
        const char* file;
    } cases[] = {
        {"M100", "M100.pdf"},
        {"HTRB/2024\\17", "HTRB_2024_17.pdf"},
        {"../../etc/x", "_._.._etc_x.pdf"},
        {" a:b*c?\"<>| ", "a_b_c_____.pdf"},
        {"", "Bericht.pdf"},
    };
    // Separators, colons, wildcards, quotes, angle brackets and pipes become underscores,
    // surrounding spaces go, and an empty number falls back to Bericht.pdf; no slash survives, so
    // the name stays inside the folder.
    for (const auto& c : cases)
        EXPECT_EQ(ReportFileName(QString::fromUtf8(c.messnr)), QString::fromUtf8(c.file)) << c.messnr;
}

TEST(ReportOutages, BeginningAndEndArePaired) {
    // Every line falls on the same day, minutes after 10:00, so the expected times are easy to
    // state.
    const auto at = [](int minute) { return QDateTime(QDate(2024, 3, 4), QTime(10, minute)); };
    const auto line = [&](int minute, const char* what, bool begins) {
        TrailLine l;
        l.time = at(minute);
        l.outage = QString::fromUtf8(what);
        l.outageBegins = begins;
        return l;
    };
    TrailLine command;
    command.time = at(1);
    command.text = "Befehl: Stopp";
    const std::vector<TrailLine> trail{
        line(0, "Datenbank", false),                // its beginning is not in the trail
        command,                                    // no outage
        line(2, "Verbindung zur Steuerung", true),  //
        line(3, "Datenbank", true),                 //
        line(4, "Verbindung zur Steuerung", true),  // still away: the first beginning counts
        line(5, "Verbindung zur Steuerung", false), //
        line(7, "Datenbank", false),                //
        line(9, "Verbindung zur Steuerung", true),  // no end yet
    };
    // Outages come in the order of their first trail line; an end without a beginning gets an
    // empty begin time, a beginning without an end an empty end time, and the repeated beginning
    // at minute 4 is absorbed into the outage begun at minute 2.
    const std::vector<OutageLine> expected{
        {"Datenbank", {}, at(0)},
        {"Verbindung zur Steuerung", at(2), at(5)},
        {"Datenbank", at(3), at(7)},
        {"Verbindung zur Steuerung", at(9), {}},
    };
    EXPECT_EQ(PairOutages(trail), expected);
}
