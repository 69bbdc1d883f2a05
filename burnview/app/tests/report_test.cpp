/*
 * Tests the report along its two routes: the program started as a separate process with --bericht,
 * and the Bericht button of the evaluation window. Each test builds a ReportSite, a database
 * holding the fixture order and its records. The written PDF is then read back as text with
 * pdftotext, and as images with pdfimages and pdftoppm, and table rows are matched by multiline
 * regular expressions. The process tests clear the display environment, so the program has to
 * choose its platform itself. The window tests replace the file choice, the opening of the file
 * and the criteria choice with lambdas that record what they are asked and return set answers.
 */
#include "view/foachse.h"
#include "view/foauswertung.h"
#include "view/fochartsettings.h"
#include "view/forohdaten.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <qzlib/ini.h>
#include <records/texts.h>
#include <trail/outages.h>
#include <viewtest/reportfixture.h>
#include <viewtest/support.h>

using namespace htrb;
using namespace htrb::view;

namespace {

// The order row through the same field table the programs read it with.
void insertOrder(fb::Connection& c, const TAuftragskopf& h) {
    // Columns and placeholders come from OrderFields in one pass, and the binding loop walks the
    // same list again, so index i always meets its own column's placeholder.
    QStringList columns, marks;
    for (const OrderField& f : OrderFields()) {
        columns << f.column;
        marks << "?";
    }
    fb::Transaction tx(c);
    fb::Statement st(c);
    st.prepare(tx,
               QString("INSERT INTO AUFTRAEGE (%1) VALUES (%2)").arg(columns.join(", "), marks.join(", ")));
    int i = 0;
    for (const OrderField& f : OrderFields()) {
        // Each field kind is bound in its own way: Status through StatusText, a Date of 0 as NULL
        // rather than as a zero time, Integer and Flag as 64-bit integers, Float as double.
        switch (f.kind) {
        case OrderKind::Text:
            st.setText(i, OrderText(h, f));
            break;
        case OrderKind::Status:
            st.setText(i, StatusText(h.Status));
            break;
        case OrderKind::Date:
            if (OrderNumber(h, f) == 0)
                st.setNull(i);
            else
                st.setDateTime(i, OrderNumber(h, f));
            break;
        case OrderKind::Integer:
        case OrderKind::Flag:
            st.setInt(i, int64_t(OrderNumber(h, f)));
            break;
        case OrderKind::Float:
            st.setDouble(i, OrderNumber(h, f));
            break;
        }
        ++i;
    }
    st.execute(tx);
    tx.commit();
}

// An installation whose database holds the report fixture order with its records.
class ReportSite {
public:
    ReportSite() {
        // The db member is fully constructed before this body runs, so the order and its records
        // go into a ready database; every backfilled record must come back as Stored.
        insertOrder(db.conn(), viewtest::ReportOrder());
        for (const TMessdaten& r : viewtest::ReportRecords())
            EXPECT_EQ(db.dm.BackfillRecord(r).status, StoreStatus::Stored);
    }
    viewtest::DatabaseSite db;
};

// Waits up to 120 seconds and expects exit code 0, printing the tool's stderr if not; stdout is
// returned decoded as UTF-8.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QString& path) {
    // -layout keeps the column positions, so each table row stays on one line, which the row
    // patterns rely on; "-" sends the text to stdout.
    return run("pdftotext", {"-layout", path, "-"});
}

bool hasLine(const QString& text, const QString& pattern) {
    // With MultilineOption, ^ and $ match at every line break, so one pattern can pin a single
    // table row of the whole text.
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).hasMatch();
}

// The verdict lines of the fixture order.
void expectFixtureVerdicts(const QString& text) {
    // Each row is position, device and three verdicts, and a failed row adds its side and reason;
    // position 9 has no device and reads "nicht belegt" three times. The summary line must give
    // the totals 5, 3 and 1.
    for (const char* line :
         {R"(^\s*1\s+DUT-1\s+bestanden\s+bestanden\s+bestanden\s*$)",
          R"(^\s*3\s+DUT-3\s+bestanden\s+nicht bestanden\s+nicht bestanden\s+Seite -: I Ende)",
          R"(^\s*5\s+DUT-5\s+nicht bestanden\s+bestanden\s+nicht bestanden\s+Seite \+: Abschaltung)",
          R"(^\s*9\s+nicht belegt\s+nicht belegt\s+nicht belegt\s*$)"})
        EXPECT_TRUE(hasLine(text, QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains("5 bestanden, 3 nicht bestanden, 1 nicht belegt"));
}

// The program as a script or a nightly job starts it: no display, no platform chosen.
struct Command {
    int exitCode = -1;
    QString out, err;
};
// QT_QPA_PLATFORM and WAYLAND_DISPLAY are removed and DISPLAY is empty, so the run only succeeds
// if the program selects the offscreen platform itself; a crash is reported as exit code -1.
Command burnview(const QString& folder, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    env.insert("DISPLAY", "");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(BURNVIEW_PROGRAM, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Share of the pixels of a page image that are close to a colour.
double share(const QImage& image, QColor colour) {
    // A pixel counts as close when its three channel differences add up to less than 60: (20, 20,
    // 240) against blue differs by 20+20+15 = 55 and counts. The share is taken over all pixels,
    // with the product in qint64.
    qint64 n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                             std::abs(c.blue() - colour.blue()) <
                         60
                     ? 1
                     : 0;
        }
    return double(n) / (qint64(image.width()) * image.height());
}

} // namespace

TEST(ReportCommand, WritesTheReportWithoutADisplay) {
    ReportSite site;
    site.db.dm.Close();
    const Command c =
        burnview(site.db.site.root(), {"--bericht", "HTRB-2024-017", "Reports/lauf17.pdf", "--erstellt-von",
                                       "A. Prüfer", "--freigegeben-von", "B. Leiter"});
    ASSERT_EQ(c.exitCode, 0) << c.err.toStdString();
    // The record count and the 5, 3 and 1 verdicts of the result line must agree with the verdict
    // rows found in the PDF.
    EXPECT_EQ(c.out.trimmed(),
              "Bericht Mess-Nr. HTRB-2024-017: Reports/lauf17.pdf (38 Sätze; 5 bestanden, 3 nicht "
              "bestanden, 1 nicht belegt)");
    const QString pdf = site.db.site.path("Reports/lauf17.pdf");
    const QString text = pdfText(pdf);
    expectFixtureVerdicts(text);
    EXPECT_TRUE(hasLine(text, R"(Fehlende Satz-Nr\.\s+2: 21-22)"));
    EXPECT_FALSE(text.contains("Speicherzyklus"));
    EXPECT_TRUE(hasLine(text, R"(erstellt von\s+A\. Prüfer)")) << text.toStdString();
    EXPECT_TRUE(hasLine(text, R"(freigegeben von\s+B\. Leiter)"));
    EXPECT_TRUE(text.contains("HTRB in Anlehnung an IEC 60747-9")); // the site's method, as configured
    EXPECT_TRUE(
        text.split(u'\f', Qt::SkipEmptyParts).last().contains("Ende des Prüfberichts Nr. HTRB-2024-017-"));

    // Four charts on two pages, drawn as vectors: the file holds no image at all.
    const QStringList pages = text.split(u'\f');
    // Without SkipEmptyParts pages[0] is the first page, so indexes 1 and 2 are pages two and
    // three, the two chart pages, and page four holds no chart.
    EXPECT_TRUE(pages[1].contains("Messkurven") && pages[2].contains("Messkurven"));
    EXPECT_FALSE(pages[3].contains("Messkurven"));
    const QString images = run("pdfimages", {"-list", pdf});
    // pdfimages -list prints its header and one line per image, so two lines alone mean the file
    // holds no image.
    EXPECT_EQ(images.split(u'\n', Qt::SkipEmptyParts).size(), 2) << images.toStdString(); // the list's header

    // The first chart page as an image: printable, a white chart background with the blue positive-side
    // and red negative-side curves of the designed colours.
    QTemporaryDir dir;
    // Renders only page two (-f 2 -l 2) at 40 dpi; -singlefile names the output page.png with no
    // page number added.
    run("pdftoppm", {"-r", "40", "-f", "2", "-l", "2", "-singlefile", "-png", pdf, dir.filePath("page")});
    const QImage page(dir.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    // More than half white and under a tenth black keep the page printable; at least 0.05 % each
    // of blue and red shows both curve colours are drawn.
    EXPECT_GT(share(page, Qt::white), 0.5);
    EXPECT_LT(share(page, Qt::black), 0.1);
    EXPECT_GT(share(page, QColor(0, 0, 255)), 0.0005);
    EXPECT_GT(share(page, QColor(255, 0, 0)), 0.0005);
}

// The fixture order judged by a named criteria set with an absolute limit and read points, with a
// controller-link outage and a command in its trail: every case in its place of the PDF.
TEST(ReportCommand, FixtureOrderShowsEveryCaseInItsPlace) {
    ReportSite site;
    const QString section = "BERICHT_KRITERIEN:Audit"; // the program writes sections in capitals
    // The set's absolute leakage limit is 1 mA, the order's own limit is switched off with 0, and
    // the read points come with a tolerance of 3 h; the checks below find "Grenzwert 1,000 mA" and
    // no "i max 1,000 mA".
    qz::IniWriteString(section, "Sperrstrom_max_mA", "1");
    qz::IniWriteString(section, "Grenze_Imax_Auftrag", "0");
    qz::IniWriteString(section, "Messpunkte_h", "0,10,20,30,100");
    qz::IniWriteString(section, "Messpunkt_Toleranz_h", "3");
    // The records' hour h is 01.03.2024 06:00 + h.
    const auto hour = [](double h) {
        return QDateTime(QDate(2024, 3, 1), QTime(6, 0)).addSecs(qint64(h * 3600));
    };
    std::vector<trail::Entry> entries;
    // A link outage from hour 12 to hour 12.5, so the report shows its duration as 0,50 h, and a
    // stop command at hour 29; the interruption rows below match those times.
    for (const auto& [h, what, text] : {std::tuple{12.0, trail::Outage::Link, trail::Outage::Begins},
                                        std::tuple{12.5, trail::Outage::Link, trail::Outage::Ends}}) {
        trail::Entry e = trail::MakeEntry(trail::Kind::Outage, what, "HTRB-2024-017");
        e.time = hour(h);
        e.delayed = true;
        e.description = text;
        entries.push_back(e);
    }
    trail::Entry stop = trail::MakeEntry(trail::Kind::Command, "Stopp", "HTRB-2024-017");
    stop.time = hour(29);
    stop.delayed = true;
    entries.push_back(stop);
    // The trail entries go in through the test's connection, which is then closed before the
    // program runs.
    trail::WriteEntries(site.db.conn(), entries);
    site.db.dm.Close();

    const Command c =
        burnview(site.db.site.root(), {"--bericht", "HTRB-2024-017", "lauf17.pdf", "--kriterien", "audit",
                                       "--erstellt-von", "A. Prüfer", "--freigegeben-von", "B. Leiter"});
    ASSERT_EQ(c.exitCode, 0) << c.err.toStdString();
    const QString pdf = site.db.site.path("lauf17.pdf");
    const QStringList pages = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
    // Returns the first page holding the heading; if there is none the test is marked failed but
    // goes on with an empty page.
    const auto pageWith = [&](const QString& heading) {
        for (const QString& page : pages)
            if (page.contains(heading)) return page;
        ADD_FAILURE() << "no page with " << heading.toStdString();
        return QString();
    };
    // The leakage per position: a page of its own with a legend naming position, device and side,
    // the axes with quantity and unit; the empty position has no curve.
    const QString leakage = pageWith("Sperrstrom je Position über der Zeit");
    for (const char* part :
         {"Pos. 1 (DUT-1) +", "Pos. 7 (DUT-7) -", "Pos. 8 (DUT-8) +", "Zeit [h]", "Sperrstrom [mA]"})
        EXPECT_TRUE(leakage.contains(QString::fromUtf8(part))) << part << "\n" << leakage.toStdString();
    // Position 8 has a curve only for its + side, and the empty position 9 has no curve at all.
    EXPECT_FALSE(leakage.contains("Pos. 8 (DUT-8) -"));
    EXPECT_FALSE(leakage.contains("Pos. 9"));
    EXPECT_TRUE(pageWith("Messkurven").contains("Zeit [h]"));

    // Interruptions: the record gap, the link outage with its duration, the command.
    const QString interruptions = pageWith("Unterbrechungen und Abweichungen");
    // The record gap 21-22 must start a row of its own.
    EXPECT_TRUE(hasLine(interruptions, R"(^\s*21-22\s+)")) << interruptions.toStdString();
    EXPECT_TRUE(
        hasLine(interruptions,
                R"(Verbindung zur Steuerung\s+01\.03\.2024 18:00:00\s+01\.03\.2024 18:30:00\s+0,50 h)"))
        << interruptions.toStdString();
    EXPECT_TRUE(hasLine(interruptions, R"(02\.03\.2024 11:00:00\s+Befehl: Stopp)"))
        << interruptions.toStdString();

    // The verdicts by the named set: factor, absolute limit (instead of the order's), switch-off, empty.
    const QString verdicts = pageWith("Bewertung je Prüfling");
    // Positions 3 and 6 fail on their minus side at read point 30 h, one by the factor and one by
    // the absolute limit; the \d after two decimals leaves the last digit open.
    for (
        const char* line :
        {R"(^\s*1\s+DUT-1\s+bestanden\s+bestanden\s+bestanden\s*$)",
         R"(^\s*3\s+DUT-3\s+bestanden\s+nicht bestanden\s+nicht bestanden\s+Seite -: I bei 30 h 0,62\d mA > 5 ×)",
         R"(^\s*5\s+DUT-5\s+nicht bestanden\s+bestanden\s+nicht bestanden\s+Seite \+: Abschaltung)",
         R"(^\s*6\s+DUT-6\s+bestanden\s+nicht bestanden\s+nicht bestanden\s+Seite -: I bei 30 h 1,02\d mA >)",
         R"(^\s*9\s+nicht belegt\s+nicht belegt\s+nicht belegt\s*$)"})
        EXPECT_TRUE(hasLine(verdicts, QString::fromUtf8(line))) << line << "\n" << verdicts.toStdString();
    EXPECT_TRUE(verdicts.contains("Grenzwert 1,000 mA"));
    EXPECT_FALSE(verdicts.contains("i max 1,000 mA")); // the order's limit is not used by this set

    // The read-point table: reached read points with values, the lost one (20 h lies in the gap with
    // this tolerance only up to 23 h: 22 h is there) and 100 h not reached.
    const QString readPoints = pageWith("Werte an den Messpunkten");
    EXPECT_TRUE(hasLine(readPoints, R"(0\s*h\s+10 h\s+20 h\s+30 h\s+100 h)")) << readPoints.toStdString();
    // Position 1, + side, shows a value pair for each reached read point, a dash for 100 h and its
    // verdict.
    EXPECT_TRUE(hasLine(
        readPoints,
        R"(^\s*1\s+DUT-1\s+\+\s+0,101 / 0,05\s+0,10\d / 0,05\s+0,11\d / 0,05\s+0,11\d / 0,05\s+–\s+bestanden)"))
        << readPoints.toStdString();
    // The empty position has a dash in every column and reads "nicht belegt".
    EXPECT_TRUE(hasLine(readPoints, R"(^\s*9\s+–\s+–\s+–\s+–\s+–\s+–\s+–\s+nicht belegt)"))
        << readPoints.toStdString();
    // The set is named in capitals although "audit" was asked for on the command line.
    EXPECT_TRUE(pageWith("Bewertungskriterien: ").contains(QString::fromUtf8("Kriteriensatz „AUDIT“")));
    const QString criteria = pages.join(u'\f');
    EXPECT_TRUE(criteria.contains("Entscheidungsregel"));
    EXPECT_TRUE(criteria.contains("Messpunkte: 0; 10; 20; 30; 100 h"));

    // The sign-off block on the last page, which says the report ends there.
    EXPECT_TRUE(hasLine(pages.last(), R"(erstellt von\s+A\. Prüfer)")) << pages.last().toStdString();
    EXPECT_TRUE(hasLine(pages.last(), R"(freigegeben von\s+B\. Leiter)"));
    EXPECT_TRUE(pages.last().contains("Ende des Prüfberichts Nr. HTRB-2024-017-"));
    // The last page is numbered as page N of N, N being the page count.
    EXPECT_TRUE(pages.last().contains(QStringLiteral("Seite %1 von %1").arg(pages.size())));
}

TEST(ReportCommand, FailuresAreNamedOnStderrWithTheirExitCode) {
    ReportSite site;
    // Each case gives the arguments, the expected ReportExit value (2 BadCall, 4 NoOrder, 5
    // NotWritten) and a text that must appear on stderr while stdout stays empty.
    const struct {
        const char* what;
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"no file", {"--bericht", "HTRB-2024-017"}, 2, "Aufruf: burnview --bericht MESSNR DATEI.pdf"},
        {"unknown order", {"--bericht", "NIX", "x.pdf"}, 4, "Fehler: Mess-Nr. NIX nicht gefunden"},
        {"unknown criteria set",
         {"--bericht", "HTRB-2024-017", "x.pdf", "--kriterien", "Fehlt"},
         2,
         "Fehler: Kriteriensatz „Fehlt“ nicht vorhanden"},
        {"no folder",
         {"--bericht", "HTRB-2024-017", "fehlt/x.pdf"},
         5,
         "Fehler: Datei fehlt/x.pdf nicht schreibbar"},
    };
    for (const auto& c : cases) {
        const Command r = burnview(site.db.site.root(), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.what;
    }
    // None of the failing runs may leave x.pdf behind in the site root.
    EXPECT_FALSE(QFile::exists(site.db.site.path("x.pdf")));

    // A folder without configuration is not set up silently: the run ends with the start-up's text.
    QTemporaryDir empty;
    // A folder without configuration ends with StartFailed (1), its stderr names the INI, and no
    // configuration file is created there.
    const Command none = burnview(empty.path(), {"--bericht", "HTRB-2024-017", "x.pdf"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains("INI")) << none.err.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(empty.path()).filePath("Config/KALMERON.INI")));

    // A database that cannot be opened.
    qz::IniWriteString("HTRB_DB", "server name", site.db.site.path("Data/fehlt.fdb"));
    const Command noDb = burnview(site.db.site.root(), {"--bericht", "HTRB-2024-017", "x.pdf"});
    EXPECT_EQ(noDb.exitCode, 3) << noDb.err.toStdString();
    EXPECT_TRUE(noDb.err.contains("Fehler: Datenbank nicht erreichbar")) << noDb.err.toStdString();
}

class ReportWindow : public ::testing::Test {
protected:
    ReportWindow() {
        // The window is built on the site's data module with the three dialogs; chooseReportFile
        // records each proposal and returns whatever `answer` holds at the time of the click, and
        // openReport only records the path.
        main = std::make_unique<TFoAuswertung>(site.db.dm, &rohdaten, &axis, &chartSettings);
        main->resize(1280, 900);
        main->show();
        main->chooseReportFile = [this](const QString& proposal) {
            proposals << proposal;
            return answer;
        };
        main->openReport = [this](const QString& path) { opened << path; };
        // The dialogs raised during start-up are counted here, so dialogs() returns only those
        // raised by the test itself.
        startDialogs = site.db.site.dialogs().size(); // those of the start-up
    }
    std::vector<qz::DialogRequest> dialogs() const {
        const auto& all = site.db.site.dialogs();
        return {all.begin() + long(startDialogs), all.end()};
    }
    QPushButton* button() const {
        // The button is looked up by its text on each call; nullptr when there is none.
        for (QPushButton* b : main->findChildren<QPushButton*>())
            if (b->text() == "Bericht") return b;
        return nullptr;
    }

    ReportSite site;
    TFoRohdaten rohdaten;
    TFoAchse axis;
    TFoChartSettings chartSettings;
    std::unique_ptr<TFoAuswertung> main;
    QStringList proposals;
    QStringList opened;
    QString answer;
    size_t startDialogs = 0;
};

TEST_F(ReportWindow, BerichtWritesTheShownOrdersReport) {
    ASSERT_NE(button(), nullptr);
    EXPECT_FALSE(button()->isEnabled()); // no order chosen yet
    main->chooseOrder("HTRB-2024-017");
    ASSERT_TRUE(button()->isEnabled());
    answer = site.db.site.path("Export/bericht.pdf");
    button()->click();
    // The proposal is the reports folder joined with the order number plus ".pdf".
    EXPECT_EQ(proposals, QStringList{qz::JoinPath(qz::paths().Reportspath, "HTRB-2024-017.pdf")});
    expectFixtureVerdicts(pdfText(answer));
    // Where it went is said, and it is opened when the operator wants.
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].kind, qz::DialogKind::YesNo);
    EXPECT_TRUE(dialogs()[0].text.contains(QDir::toNativeSeparators(answer)))
        << dialogs()[0].text.toStdString();
    EXPECT_EQ(opened, QStringList{answer});

    // The queued No makes the next dialog decline: a second dialog is raised, but nothing more is
    // opened.
    site.db.site.answerNext(qz::DialogAnswer::No);
    button()->click();
    EXPECT_EQ(dialogs().size(), 2u);
    EXPECT_EQ(opened.size(), 1) << "not opened when declined";
}

TEST_F(ReportWindow, CancelWritesNothingAndAFailureIsShown) {
    main->chooseOrder("HTRB-2024-017");
    button()->click(); // the file dialog cancelled
    EXPECT_EQ(proposals.size(), 1);
    EXPECT_TRUE(QDir(qz::paths().Reportspath).isEmpty());
    EXPECT_TRUE(dialogs().empty());

    // A path inside a missing folder makes the window show an Error dialog saying the file is not
    // writable.
    answer = site.db.site.path("fehlt/bericht.pdf");
    button()->click();
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].kind, qz::DialogKind::Error);
    EXPECT_TRUE(dialogs()[0].text.contains("nicht schreibbar")) << dialogs()[0].text.toStdString();
}

TEST_F(ReportWindow, AClickWhileAnotherOrdersRecordsLoadIsNotTaken) {
    TAuftragskopf other = viewtest::ReportOrder(2);
    other.MESSNR = "HTRB-2024-018";
    insertOrder(site.db.conn(), other);
    for (int n = 1; n <= 10; ++n)
        ASSERT_EQ(site.db.dm.BackfillRecord(viewtest::ReportRecord(2, n)).status, StoreStatus::Stored);
    main->chooseOrder("HTRB-2024-017");
    answer = site.db.site.path("Export/bericht.pdf");
    // The click comes while the window already shows the other order's header but still holds the
    // first order's records.
    QTimer::singleShot(0, button(), [this] { button()->click(); });
    main->chooseOrder("HTRB-2024-018");
    EXPECT_TRUE(proposals.isEmpty());
    EXPECT_FALSE(QFile::exists(answer));

    ASSERT_TRUE(button()->isEnabled());
    // Once loading is done the button works again, and the report holds the other order's 10
    // records.
    button()->click();
    EXPECT_EQ(proposals, QStringList{qz::JoinPath(qz::paths().Reportspath, "HTRB-2024-018.pdf")});
    const QString text = pdfText(answer);
    EXPECT_TRUE(text.contains("Mess-Nr. HTRB-2024-018"));
    EXPECT_TRUE(hasLine(text, R"(Anzahl Sätze\s+10\b)")) << text.toStdString();
}

TEST_F(ReportWindow, ChartsFollowTheCurveSelection) {
    main->chooseOrder("HTRB-2024-017");
    // Only the items whose chart is chart 1 stay on, so exactly one chart page remains, with
    // "Temp" and without "ID/IR".
    for (int item = 0; item < kCurveItems; ++item)
        main->setCurveItem(item, ChartOfItem(item) == 1); // the temperature chart alone
    answer = site.db.site.path("Export/bericht.pdf");
    button()->click();
    const QStringList pages = pdfText(answer).split(u'\f');
    QStringList chartPages;
    for (const QString& page : pages)
        if (page.contains("Messkurven")) chartPages << page;
    ASSERT_EQ(chartPages.size(), 1);
    EXPECT_TRUE(chartPages[0].contains("Temp"));
    EXPECT_FALSE(chartPages[0].contains("ID/IR"));
}

TEST_F(ReportWindow, WithNamedCriteriaSetsTheOperatorPicksOne) {
    main->chooseOrder("HTRB-2024-017");
    answer = site.db.site.path("Export/bericht.pdf");
    // Without named sets nobody is asked.
    QStringList offered;
    std::optional<QString> pick;
    // Records the names offered and returns `pick`, which is empty at first, so the choice counts
    // as cancelled until a name is set.
    main->chooseCriteria = [&](const QStringList& names) {
        offered = names;
        return pick;
    };
    button()->click();
    // With no named sets the operator is not asked, and the default set is used.
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_TRUE(pdfText(answer).contains("Standardkriterien des Labors"));

    // Two named sets plus BERICHT/Kriterien naming one of them: the offer lists the configured set
    // first, then the default, then the other set, with the set names in capitals.
    qz::IniWriteString("BERICHT_KRITERIEN:Audit", "Faktor_Ende_Anfang", "2");
    qz::IniWriteString("BERICHT_KRITERIEN:Kunde B", "Faktor_Ende_Anfang", "20");
    qz::IniWriteString("BERICHT", "Kriterien", "Kunde B");
    QFile::remove(answer);
    button()->click(); // cancelled at the choice: nothing written
    EXPECT_EQ(offered, (QStringList{"KUNDE B", "Standardkriterien des Labors", "AUDIT"}))
        << offered.join('|').toStdString();
    EXPECT_FALSE(QFile::exists(answer));

    // Picking AUDIT writes the report under that set, whose factor 2 appears in the criteria text.
    pick = "AUDIT";
    button()->click();
    const QString text = pdfText(answer);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Kriteriensatz „AUDIT“"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("≤ 2 × Sperrstrom Anfang")));
}
