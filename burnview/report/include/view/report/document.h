#pragma once
// The test report as a PDF file: A4 landscape, vector drawing, German texts. Pages: the site's
// header block, the order and the devices with the run as the records show it, the charts (two per
// page), the values per side and position with the conditions achieved, the interruptions and
// deviations (events, record gaps, commands and order changes from the trail), the verdict per device
// with the criteria in use and the sign-off. Every page carries the report number and
// "Seite n von N"; the last one says that the report ends there.
#include "view/report/evaluation.h"

#include <QDateTime>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <functional>
#include <memory>
#include <records/auftragskopf.h>
#include <vector>

namespace htrb::view::report {

// An entry of the order's change trail as the report lists it.
struct TrailLine {
    QDateTime time;
    QString text;             // "geändert: T_JUNCTION 150 → 175", "Befehl: Stopp", …
    QString who;              // user (station, program)
    bool orderChange = false; // a change of the order's values
    // An outage's entry: what went away ("Verbindung zur Steuerung", "Datenbank") and whether it began.
    QString outage;
    bool outageBegins = false;
};

// An outage as the report lists it: a beginning and an end entry of the same thing paired; an open
// end (or a beginning the trail does not hold) stays invalid.
struct OutageLine {
    QString what;
    QDateTime begin, end;
    bool operator==(const OutageLine&) const = default;
};
std::vector<OutageLine> PairOutages(const std::vector<TrailLine>& trail);

struct ReportContent {
    TAuftragskopf order;
    OrderEvaluation evaluation;
    std::vector<QString> chartTitles; // the charts to draw, in their order
    int leakageChart = -1;            // the chart of the leakage per position: a page of its own (-1: none)
    QString productLine;
    QDateTime created;
    ReportSite site;
    std::vector<TrailLine> trail; // oldest first
    QString createdBy;            // "erstellt von"
    QString approvedBy;           // "freigegeben von" (empty: a line to sign on)
    // Unique per issue: the test number and the time of issue.
    QString reportNumber() const;
    // A report of an order that has not finished: its verdicts are provisional.
    bool provisional() const;
};

// Draws chart `chart` (index into ReportContent::chartTitles) into `rect` of the page.
using ChartPainter = std::function<void(QPainter& painter, int chart, const QRectF& rect)>;

// One report file. The caller opens a painter on device() (a painter of its own kind when its
// charts need one), renders, ends the painter and commits; an old file of the same name is
// replaced only by a complete new one.
class ReportPdf {
public:
    explicit ReportPdf(const QString& path, const QString& title = {}, const QString& creator = {});
    ~ReportPdf();
    ReportPdf(const ReportPdf&) = delete;
    ReportPdf& operator=(const ReportPdf&) = delete;

    bool isOpen() const { return writer_ != nullptr; }
    QString error() const { return error_; } // German text of the failure
    QPaintDevice* device() { return writer_.get(); }

    // Paints every page; returns the number of pages.
    int render(QPainter& painter, const ReportContent& content, const ChartPainter& charts);
    // After the painter has ended. False, with error(), when the file could not be written.
    bool commit();

private:
    QString path_, error_;
    QSaveFile file_;
    std::unique_ptr<QPdfWriter> writer_;
};

// The whole report with a plain painter. Returns the German error text, empty on success.
QString WriteReportPdf(const QString& path, const ReportContent& content, const ChartPainter& charts = {});

// The file name the report of an order is proposed under: the order number with characters that
// would leave the folder or are not allowed in file names replaced by "_", and ".pdf".
QString ReportFileName(const QString& messnr);

} // namespace htrb::view::report
