/*
 * Builds a landscape A4 PDF test report from a ReportContent and writes it to a file through
 * ReportPdf. The report has a header page, device list, chart pages, statistics, interruptions and
 * events, verdicts and sign-off. Composer holds one vertical cursor and a page counter, and every
 * section advances that cursor through its paragraph, fields, table and area calls. compose runs
 * the same section sequence twice: first with no painter, only to count pages, then with a
 * painter, so each footer shows the final page total. ReportPdf must open the file, render, end
 * the painter and then commit, and only a successful commit replaces the target file.
 */
#include "view/report/document.h"

#include "view/display.h"
#include "view/orderheader.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <cmath>
#include <map>
#include <records/datetime.h>

namespace htrb::view::report {
namespace {

// Device units are 1/96 inch: the charts keep the proportions they have on the screen.
constexpr int kResolution = 96;
// All lengths are in the 1/96-inch device units, so kMargin 36 is three eighths of an inch.
// kFooterHeight is kept free above the bottom margin for the footer, kPad sits inside each table
// cell, and kGap separates blocks.
constexpr double kMargin = 36, kFooterHeight = 22, kPad = 3, kGap = 8;

// The style hint lets Qt pick another sans-serif face where Arial is not installed; sizes are in
// points, not device units.
QFont reportFont(double points, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Red marks failures and faults, green passes, grey absent or not applicable values, and the mid
// grey is used for rules, borders and table lines.
const QColor kFailed(190, 0, 0), kPassed(0, 120, 0), kMuted(110, 110, 110), kRule(150, 150, 150);
const QColor kHeaderFill(225, 225, 225);

// The en dash is the report's placeholder for any value that is absent, invalid or not applicable.
QString dash() {
    return QStringLiteral("–");
}
QString dateTime(double number) {
    return NumberToDateTime(number).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}
QString hours(double h) {
    return FormatPattern(QStringLiteral("0.00 h"), h);
}
// An empty optional gives the dash instead of a number.
QString value(const std::optional<double>& v, const char* pattern) {
    return v ? FormatPattern(QString::fromLatin1(pattern), *v) : dash();
}
// An invalid range gives one dash, not two.
QString range(const ValueRange& r, const char* pattern) {
    if (!r.valid) return dash();
    return FormatPattern(QString::fromLatin1(pattern), r.min) + QStringLiteral(" … ") +
           FormatPattern(QString::fromLatin1(pattern), r.max);
}
// Every verdict other than Failed and Passed, NotOccupied included, is shown grey.
QColor verdictColour(Verdict v) {
    return v == Verdict::Failed ? kFailed : v == Verdict::Passed ? kPassed : kMuted;
}
// A blank or all-space device name drops the parenthesised part, so position 3 with no device
// reads "Pos. 3".
QString positionName(int position, const QString& device) {
    return device.trimmed().isEmpty() ? QStringLiteral("Pos. %1").arg(position)
                                      : QStringLiteral("Pos. %1 (%2)").arg(position).arg(device.trimmed());
}

// width is a relative weight, not a length: table() divides it by the sum of all weights before
// scaling to the text width.
struct Column {
    QString title;
    double width; // share of the text width
    Qt::Alignment align = Qt::AlignLeft;
};
// Cells default to black, non-bold text, so most rows list only the text.
struct Cell {
    QString text;
    QColor colour = Qt::black;
    bool bold = false;
};
using Row = std::vector<Cell>;

// Lays out the pages and, when it has a painter, paints them. The same code runs once without a
// painter to count the pages, so every footer can say "von N".
class Composer {
public:
    // The page size comes from the writer's full page rectangle, since the writer's own margins
    // are zero and Composer draws its own kMargin. For A4 landscape at 96 units per inch this is
    // about 1122.5 by 793.7, giving a text width of about 1050.5 and a bottom of about 735.7.
    Composer(QPdfWriter& writer, QPainter* painter, const ReportContent& content, int pageCount)
        : writer_(writer), p_(painter), content_(content), pageCount_(pageCount) {
        const QSizeF size = writer.pageLayout().fullRectPixels(kResolution).size();
        width_ = size.width();
        height_ = size.height();
    }

    // After compose this is the number of pages begun, which the counting pass hands to the
    // painting pass.
    int pages() const { return page_; }
    double textWidth() const { return width_ - 2 * kMargin; }
    double bottom() const { return height_ - kMargin - kFooterHeight; }
    // Free height left above the footer area on the current page; it can be negative after content
    // that did not fit.
    double remaining() const { return bottom() - y_; }

    // The first call only starts page 1, because the writer already has an open first page. Later
    // calls finish the current page's footer before starting the next page, and only the painting
    // pass asks the writer for it. The counting pass numbers its pages the same way.
    void newPage() {
        if (page_ > 0) {
            footer();
            if (p_) writer_.newPage();
        }
        ++page_;
        y_ = kMargin;
    }
    // Paints the last page's footer, which no newPage call follows. It does nothing if no page was
    // ever started.
    void finish() {
        if (page_ > 0) footer();
    }
    // Also starts the first page when none exists, so any section may be called first. A block
    // taller than a whole page gets one page break and then runs past the bottom.
    void ensure(double h) {
        if (page_ == 0 || y_ + h > bottom()) newPage();
    }
    void space(double h) { y_ += h; }

    // Wrapped text over the text width (or a part of it from `left`).
    void paragraph(const QString& text, const QFont& font, const QColor& colour = Qt::black,
                   double left = 0) {
        // The box height of 1e6 is effectively unbounded, so the measured bounding rectangle gives
        // the wrapped height for this width.
        const QRectF box(kMargin + left, 0, textWidth() - left, 1e6);
        const double h = measure(font, box, Qt::TextWordWrap, text).height();
        // The break decision uses the measured height in both passes, so pagination stays
        // identical whether or not anything is painted.
        ensure(h);
        if (p_) {
            p_->setFont(font);
            p_->setPen(colour);
            p_->drawText(QRectF(box.left(), y_, box.width(), h), Qt::TextWordWrap, text);
        }
        y_ += h;
    }
    void heading(const QString& text, double minFollowing = 60) {
        const QFont f = reportFont(12, true);
        // Reserving the heading's line height plus minFollowing moves a heading to the next page
        // rather than leaving it alone at a page bottom. Callers raise minFollowing, up to 190,
        // where what follows should start on the same page.
        ensure(QFontMetricsF(f, &writer_).height() + minFollowing);
        space(4);
        paragraph(text, f);
        space(4);
    }

    // Pairs of caption and text, `columns` pairs side by side.
    void fields(const std::vector<std::pair<QString, QString>>& items, int columns) {
        // Each pair takes textWidth/columns, and a fixed 130 of it goes to the caption. With 2
        // columns on A4 landscape that is about 525.25 per pair and about 387.25 for the wrapping
        // text.
        const QFont caption = reportFont(9, true), text = reportFont(9);
        const double pairWidth = textWidth() / columns, captionWidth = 130;
        // Items are taken in rows of `columns`. A last row with fewer items leaves the right-hand
        // slots empty.
        for (size_t i = 0; i < items.size(); i += size_t(columns)) {
            double h = 0;
            // Only the value texts are measured, so a caption longer than 130 units is clipped to
            // the row's height rather than growing it.
            for (int c = 0; c < columns && i + size_t(c) < items.size(); ++c)
                h = std::max(h, measure(text, QRectF(0, 0, pairWidth - captionWidth - kGap, 1e6),
                                        Qt::TextWordWrap, items[i + size_t(c)].second)
                                    .height());
            ensure(h);
            for (int c = 0; c < columns && i + size_t(c) < items.size(); ++c) {
                const double x = kMargin + c * pairWidth;
                draw(caption, Qt::black, QRectF(x, y_, captionWidth, h), Qt::AlignLeft,
                     items[i + size_t(c)].first);
                draw(text, Qt::black, QRectF(x + captionWidth, y_, pairWidth - captionWidth - kGap, h),
                     Qt::AlignLeft | Qt::TextWordWrap, items[i + size_t(c)].second);
            }
            // The 2 units are extra spacing between field rows, beyond the tallest value.
            y_ += h + 2;
        }
    }

    // A table over the text width; the header row is repeated on every page it runs onto.
    void table(const std::vector<Column>& columns, const std::vector<Row>& rows) {
        // Weights are normalised by their sum. For the device table, weights 5, 30, 15 and 15
        // total 65, so "Pos." gets about 1050.5 * 5 / 65 ≈ 80.8 units.
        const QFont font = reportFont(8), bold = reportFont(8, true);
        double total = 0;
        for (const Column& c : columns)
            total += c.width;
        std::vector<double> widths;
        for (const Column& c : columns)
            widths.push_back(textWidth() * c.width / total);
        Row header;
        for (const Column& c : columns)
            header.push_back({c.title, Qt::black, true});
        // The header row is measured with bold text, just as it will be painted.
        const double headerHeight = rowHeight(header, widths, font, bold);
        bool headerShown = false;
        for (const Row& row : rows) {
            const double h = rowHeight(row, widths, font, bold);
            // The header is painted before the first row and again whenever a row would cross the
            // bottom. ensure then reserves room for the header together with that row, so a header
            // is never left alone at a page end. An empty row list paints nothing, not even the
            // header, and only adds the gap.
            if (!headerShown || y_ + h > bottom()) {
                ensure(headerHeight + h);
                paintRow(header, columns, widths, headerHeight, font, bold, true);
                headerShown = true;
            }
            paintRow(row, columns, widths, h, font, bold, false);
        }
        y_ += kGap;
    }

    // Charts are drawn only in the painting pass, while the rectangle from area() has already
    // advanced the cursor in both passes. save, clip and restore keep the callback inside its
    // rectangle and undo any pen, brush or transform it changes before the border is drawn.
    void chart(const ChartPainter& charts, int index, const QRectF& rect) {
        if (!p_ || !charts) return;
        p_->save();
        p_->setClipRect(rect);
        charts(*p_, index, rect);
        p_->restore();
        p_->setPen(kRule);
        p_->setBrush(Qt::NoBrush);
        p_->drawRect(rect);
    }
    // Reserves height h at the cursor without any page check. Callers size h from remaining() so
    // the area fits the current page.
    QRectF area(double h) {
        const QRectF r(kMargin, y_, textWidth(), h);
        y_ += h;
        return r;
    }

private:
    // Measuring against the writer, not the painter, gives the same font metrics in the counting
    // pass as in the painting pass.
    QRectF measure(const QFont& font, const QRectF& box, int flags, const QString& text) const {
        return QFontMetricsF(font, &writer_).boundingRect(box, flags, text);
    }
    void draw(const QFont& font, const QColor& colour, const QRectF& r, int flags, const QString& text) {
        if (!p_) return;
        p_->setFont(font);
        p_->setPen(colour);
        p_->drawText(r, flags, text);
    }
    // Cells beyond the number of columns are ignored, and a row with no cells still gets 2 * kPad
    // of height.
    double rowHeight(const Row& row, const std::vector<double>& widths, const QFont& font,
                     const QFont& bold) const {
        double h = 0;
        for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
            h = std::max(h, measure(row[c].bold ? bold : font, QRectF(0, 0, widths[c] - 2 * kPad, 1e6),
                                    Qt::TextWordWrap, row[c].text)
                                .height());
        return h + 2 * kPad;
    }
    // The cursor always advances by h, painted or not. Every row gets a bottom rule, and the
    // header also gets a grey fill and a top rule.
    void paintRow(const Row& row, const std::vector<Column>& columns, const std::vector<double>& widths,
                  double h, const QFont& font, const QFont& bold, bool header) {
        if (p_) {
            double x = kMargin;
            const QRectF whole(kMargin, y_, textWidth(), h);
            if (header) p_->fillRect(whole, kHeaderFill);
            p_->setPen(QPen(kRule, 0.5));
            p_->drawLine(whole.bottomLeft(), whole.bottomRight());
            if (header) p_->drawLine(whole.topLeft(), whole.topRight());
            // Each cell's text is inset by kPad on all sides and takes its column's alignment,
            // always with word wrap.
            for (size_t c = 0; c < row.size() && c < widths.size(); ++c) {
                const QRectF cell(x + kPad, y_ + kPad, widths[c] - 2 * kPad, h - 2 * kPad);
                draw(row[c].bold ? bold : font, row[c].colour, cell,
                     columns[c].align.toInt() | Qt::TextWordWrap, row[c].text);
                x += widths[c];
            }
        }
        y_ += h;
    }
    // The footer sits in the reserved strip below bottom(): a rule 2 units above a 14-unit text
    // line. The product line, the centred report and measurement numbers with issue time, and the
    // page of pageCount_ are drawn into the same rectangle with left, centre and right alignment.
    void footer() {
        if (!p_) return;
        const QFont f = reportFont(7.5);
        const double top = height_ - kMargin - kFooterHeight + 8;
        const QRectF line(kMargin, top, textWidth(), kFooterHeight - 8);
        p_->setPen(QPen(kRule, 0.5));
        p_->drawLine(QPointF(kMargin, top - 2), QPointF(kMargin + textWidth(), top - 2));
        draw(f, kMuted, line, Qt::AlignLeft | Qt::AlignVCenter, content_.productLine);
        draw(f, kMuted, line, Qt::AlignHCenter | Qt::AlignVCenter,
             QStringLiteral("Prüfbericht Nr. %1 · Mess-Nr. %2 · ausgegeben %3")
                 .arg(content_.reportNumber(), content_.order.MESSNR,
                      content_.created.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        draw(f, kMuted, line, Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Seite %1 von %2").arg(page_).arg(pageCount_));
    }

    QPdfWriter& writer_;
    QPainter* p_;
    const ReportContent& content_;
    int pageCount_;
    int page_ = 0;
    double y_ = kMargin, width_ = 0, height_ = 0;
};

// Measurement number and type come first, then the shared order header fields. The "Kommentar"
// field is left out here because siteFields shows it as the customer. The set temperature is added
// only when the order has a caption for one.
std::vector<std::pair<QString, QString>> orderFields(const TAuftragskopf& h) {
    std::vector<std::pair<QString, QString>> items{{QStringLiteral("Mess-Nr."), h.MESSNR},
                                                   {QStringLiteral("Typ"), h.TYP}};
    for (const HeaderField& f : OrderHeaderFields())
        if (f.caption != QLatin1String("Kommentar")) items.emplace_back(PlainCaption(f.caption), f.text(h));
    const SetTemperature t = SetTemperatureOf(h);
    if (!t.caption.isEmpty())
        items.emplace_back(QStringLiteral("Sollwert ") + PlainCaption(t.caption), t.text);
    return items;
}

std::vector<std::pair<QString, QString>> runFields(const OrderEvaluation& e) {
    // A present time is shown as date and time followed by its hours in parentheses. The hours
    // value is dereferenced whenever the time is present.
    const auto at = [](const std::optional<double>& time, const std::optional<double>& h) {
        return time ? dateTime(*time) + QStringLiteral(" (") + hours(*h) + u')' : dash();
    };
    // The missing count is summed over the gaps, so "keine" appears only when the gaps sum to
    // zero.
    const int missing = MissingRecordCount(e.gaps);
    return {
        {QStringLiteral("Erster Satz"), at(e.firstTime, e.firstHours)},
        {QStringLiteral("Letzter Satz"), at(e.lastTime, e.lastHours)},
        {QStringLiteral("Anzahl Sätze"), QString::number(e.records)},
        {QStringLiteral("Fehlende Satz-Nr."),
         missing == 0 ? QStringLiteral("keine")
                      : QStringLiteral("%1: %2").arg(missing).arg(FormatRecordGaps(e.gaps))},
    };
}

// Devices with any verdict other than NotOccupied count towards the sample size.
int sampleSize(const OrderEvaluation& e) {
    int n = 0;
    for (const DeviceVerdict& d : e.devices)
        n += d.overall == Verdict::NotOccupied ? 0 : 1;
    return n;
}

// The site's block: who tested, how, for whom, when.
std::vector<std::pair<QString, QString>> siteFields(const ReportContent& content) {
    const OrderEvaluation& e = content.evaluation;
    const auto orDash = [](const QString& text) {
        return text.trimmed().isEmpty() ? dash() : text.trimmed();
    };
    // A '|' in the stored address becomes a line break, so the wrapped field prints the address
    // over several lines.
    QString address = content.site.address;
    address.replace(u'|', u'\n');
    // With a first record the period runs from the first to the last record time. Without one the
    // text says there is no measurement data.
    const QString performed = e.firstTime
                                  ? dateTime(*e.firstTime) + QStringLiteral(" bis ") + dateTime(*e.lastTime)
                                  : QStringLiteral("keine Messdaten");
    return {
        {QStringLiteral("Prüflaboratorium"), orDash(content.site.laboratory)},
        {QStringLiteral("Anschrift"), orDash(address)},
        {QStringLiteral("Prüfverfahren"), orDash(content.site.method)},
        {QStringLiteral("Kunde (Kommentar)"), orDash(content.order.KOMMENTAR)},
        {QStringLiteral("Durchführung"), performed},
        {QStringLiteral("Ausgabedatum"), content.created.toString(QStringLiteral("dd.MM.yyyy HH:mm"))},
        {QStringLiteral("Stichprobenumfang"), QStringLiteral("%1 Prüflinge").arg(sampleSize(e))},
    };
}

// With no records only a no-data notice is printed. Otherwise the verdict counts appear, with a
// provisional note that carries the last record's time when provisional() holds.
QString resultText(const ReportContent& content) {
    const OrderEvaluation& e = content.evaluation;
    if (e.records == 0) return QStringLiteral("keine Messdaten: keine Bewertung");
    QString text = QStringLiteral("%1 bestanden, %2 nicht bestanden, %3 nicht belegt")
                       .arg(e.count(Verdict::Passed))
                       .arg(e.count(Verdict::Failed))
                       .arg(e.count(Verdict::NotOccupied));
    if (content.provisional())
        text += QStringLiteral(" (vorläufig: Versuch nicht beendet, Stand letzter Satz %1)")
                    .arg(dateTime(*e.lastTime));
    return text;
}

// One row is built for each of the kPositions positions, whether fitted or not. The P and M flags
// tell whether the + side and the - side are fitted.
void devicesTable(Composer& c, const ReportContent& content) {
    const TAuftragskopf& h = content.order;
    c.heading(QStringLiteral("Prüflinge"));
    const std::vector<Column> columns{{QStringLiteral("Pos."), 5, Qt::AlignRight},
                                      {QStringLiteral("Prüfling"), 30},
                                      {QStringLiteral("Seite + (DRM)"), 15},
                                      {QStringLiteral("Seite - (RRM)"), 15}};
    std::vector<Row> rows;
    for (int p = 1; p <= kPositions; ++p) {
        const size_t k = size_t(p - 1);
        const auto fitted = [](bool on) {
            return Cell{on ? QStringLiteral("belegt") : QStringLiteral("nicht belegt"),
                        on ? QColor(Qt::black) : kMuted};
        };
        rows.push_back({{QString::number(p)},
                        {h.N[k].trimmed().isEmpty() ? dash() : h.N[k].trimmed()},
                        fitted(h.P[k]),
                        fitted(h.M[k])});
    }
    c.table(columns, rows);
}

// This always starts a new page and so becomes page 1. Headings and fields then flow onto a
// following page if they do not fit.
void headerPage(Composer& c, const ReportContent& content) {
    const TAuftragskopf& h = content.order;
    const OrderEvaluation& e = content.evaluation;
    c.newPage();
    c.paragraph(QStringLiteral("Prüfbericht HTRB-Versuch"), reportFont(18, true));
    c.paragraph(QStringLiteral("Mess-Nr. ") + h.MESSNR + QStringLiteral(" · Bericht-Nr. ") +
                    content.reportNumber(),
                reportFont(14, true));
    c.space(kGap);
    c.fields(siteFields(content), 2);
    c.heading(QStringLiteral("Auftrag"));
    c.fields(orderFields(h), 3);
    c.heading(QStringLiteral("Versuchsablauf laut Messdaten"));
    c.fields(runFields(e), 2);
    c.heading(QStringLiteral("Ergebnis"));
    // A provisional result is printed in red so it cannot be taken for a final one.
    c.paragraph(resultText(content), reportFont(10, true),
                content.provisional() ? kFailed : QColor(Qt::black));
    QStringList failed;
    for (const DeviceVerdict& d : e.devices)
        if (d.overall == Verdict::Failed) failed << positionName(d.position, d.device);
    if (!failed.isEmpty())
        c.paragraph(QStringLiteral("Nicht bestanden: ") + failed.join(QStringLiteral(", ")), reportFont(10),
                    kFailed);
}

// Every chart except the leakage chart is put two to a page, each half of what is left after the
// title and one gap. An odd count leaves a single half-height chart on the last such page.
void chartPages(Composer& c, const ReportContent& content, const ChartPainter& charts) {
    std::vector<int> paired;
    for (int i = 0; i < int(content.chartTitles.size()); ++i)
        if (i != content.leakageChart) paired.push_back(i);
    for (size_t i = 0; i < paired.size(); i += 2) {
        c.newPage();
        c.paragraph(QStringLiteral("Messkurven (Zeitachse in Stunden)"), reportFont(12, true));
        c.space(4);
        const double h = (c.remaining() - kGap) / 2;
        for (size_t k = i; k < std::min(paired.size(), i + 2); ++k) {
            c.chart(charts, paired[k], c.area(h));
            c.space(kGap);
        }
    }
    // A negative leakageChart index means there is no leakage chart. Otherwise it gets its own
    // page and nearly the whole remaining height.
    if (content.leakageChart >= 0) {
        c.newPage();
        c.paragraph(QStringLiteral("Sperrstrom je Position über der Zeit"), reportFont(12, true));
        c.space(4);
        c.chart(charts, content.leakageChart, c.area(c.remaining() - kGap));
    }
}

// Every row has 14 cells, matching the 14 columns in statsPages. An unoccupied side gets position,
// device, 11 dashes and "nicht belegt", for 2 + 11 + 1 = 14.
Row sideRow(const SideStats& s, const QString& device) {
    Row row{{QString::number(s.position)}, {device}};
    if (!s.occupied) {
        for (int i = 0; i < 11; ++i)
            row.push_back({dash(), kMuted});
        row.push_back({QStringLiteral("nicht belegt"), kMuted});
        return row;
    }
    // A missing ratio shows as a dash through value().
    const std::optional<double> ratio = s.ratio();
    row.push_back({value(s.leakFirst, "0.000")});
    row.push_back({value(s.leakLast, "0.000")});
    row.push_back({s.leak.valid ? FormatPattern(QStringLiteral("0.000"), s.leak.min) : dash()});
    row.push_back({s.leak.valid ? FormatPattern(QStringLiteral("0.000"), s.leak.max) : dash()});
    row.push_back({value(ratio, "0.00")});
    row.push_back({value(s.gateFirst, "0.00")});
    row.push_back({value(s.gateLast, "0.00")});
    row.push_back({s.gate.valid ? FormatPattern(QStringLiteral("0.00"), s.gate.min) : dash()});
    row.push_back({s.gate.valid ? FormatPattern(QStringLiteral("0.00"), s.gate.max) : dash()});
    row.push_back({range(s.tj, "0.0")});
    row.push_back({range(s.tc, "0.0")});
    // The last cell shows, in this order of priority, the first event with its hour, a note that
    // no record met the test condition, or a dash.
    if (s.firstEvent)
        row.push_back({hours(s.firstEvent->hours) + QStringLiteral(": ") + s.firstEvent->text, kFailed});
    else if (s.testRecords == 0)
        row.push_back({QStringLiteral("keine Messung bei Prüfbedingung"), kMuted});
    else
        row.push_back({dash()});
    return row;
}

void conditionsSection(Composer& c, const ReportContent& content);

// The 14 weights must stay in step with the cells built by sideRow.
void statsPages(Composer& c, const ReportContent& content) {
    const std::vector<Column> columns{
        {QStringLiteral("Pos."), 3.5, Qt::AlignRight},
        {QStringLiteral("Prüfling"), 10},
        {QStringLiteral("I Anfang [mA]"), 6.5, Qt::AlignRight},
        {QStringLiteral("I Ende [mA]"), 6.5, Qt::AlignRight},
        {QStringLiteral("I min [mA]"), 6.5, Qt::AlignRight},
        {QStringLiteral("I max [mA]"), 6.5, Qt::AlignRight},
        {QStringLiteral("Ende / Anfang"), 6, Qt::AlignRight},
        {QStringLiteral("IG Anfang [mA]"), 6.5, Qt::AlignRight},
        {QStringLiteral("IG Ende [mA]"), 6, Qt::AlignRight},
        {QStringLiteral("IG min [mA]"), 6, Qt::AlignRight},
        {QStringLiteral("IG max [mA]"), 6, Qt::AlignRight},
        {QStringLiteral("Tj [°C]"), 9, Qt::AlignRight},
        {QStringLiteral("Tc [°C]"), 9, Qt::AlignRight},
        {QStringLiteral("Erstes Ereignis / Abschaltung"), 20},
    };
    c.newPage();
    // Both side tables use the same columns and list every position, so fitted and unfitted
    // positions appear alike. The heading reserves 120 units so that at least the start of each
    // table follows it.
    for (Side side : {Side::Positive, Side::Negative}) {
        c.heading(side == Side::Positive ? QStringLiteral("Kennwerte Seite + (DRM)")
                                         : QStringLiteral("Kennwerte Seite - (RRM)"),
                  120);
        std::vector<Row> rows;
        for (int p = 1; p <= kPositions; ++p)
            rows.push_back(sideRow(content.evaluation.stats(p, side), content.order.N[size_t(p - 1)]));
        c.table(columns, rows);
    }
    c.paragraph(
        QStringLiteral("Werte bei Prüfbedingung (siehe Bewertungskriterien); I: Sperrstrom, IG: Gatestrom, "
                       "Tj: Chiptemperatur der Seite, Tc: Gehäusetemperatur der Position; Zeiten in "
                       "Stunden seit Versuchsbeginn."),
        reportFont(8), kMuted);
    // The achieved conditions continue on the same page flow without a new page.
    conditionsSection(c, content);
}

// An invalid range prints a single dash instead of three values.
QString minMeanMax(const ValueRange& r, const char* pattern) {
    if (!r.valid) return dash();
    const QString p = QString::fromLatin1(pattern);
    return FormatPattern(p, r.min) + QStringLiteral(" / ") + FormatPattern(p, r.mean()) +
           QStringLiteral(" / ") + FormatPattern(p, r.max);
}

// What the test achieved, beside what the order set.
void conditionsSection(Composer& c, const ReportContent& content) {
    const OrderEvaluation& e = content.evaluation;
    const TAuftragskopf& h = content.order;
    c.heading(QStringLiteral("Erreichte Prüfbedingungen"), 120);
    // The share of hours held at test conditions is shown as a percentage, with a dash when no
    // hours were counted at all, so there is no division by zero. For example, 90 of 100 hours
    // gives 90.0 %.
    const QString share = e.hoursTotal > 0
                              ? FormatPattern(QStringLiteral("0.0 %"), 100 * e.hoursAtTest / e.hoursTotal)
                              : dash();
    // heldVoltage[0] belongs to the + side and heldVoltage[1] to the - side. Set values are
    // printed as magnitudes, so a negative set voltage shows without its sign.
    c.fields({{QStringLiteral("Spannung Seite +"),
               QStringLiteral("Soll %1 V, gehalten min / Mittel / max %2 V")
                   .arg(FormatPattern(QStringLiteral("0"), std::abs(h.U_S_POS)),
                        minMeanMax(e.heldVoltage[0], "0"))},
              {QStringLiteral("Spannung Seite -"),
               QStringLiteral("Soll %1 V, gehalten min / Mittel / max %2 V")
                   .arg(FormatPattern(QStringLiteral("0"), std::abs(h.U_S_NEG)),
                        minMeanMax(e.heldVoltage[1], "0"))},
              {QStringLiteral("bei Prüfbedingung"),
               QStringLiteral("%1 von %2 (%3)").arg(hours(e.hoursAtTest), hours(e.hoursTotal), share)}},
             1);
    const std::vector<Column> columns{{QStringLiteral("Pos."), 4, Qt::AlignRight},
                                      {QStringLiteral("Prüfling"), 12},
                                      {QStringLiteral("Tc [°C] min / Mittel / max"), 20, Qt::AlignRight},
                                      {QStringLiteral("Tj + [°C] min / Mittel / max"), 20, Qt::AlignRight},
                                      {QStringLiteral("Tj - [°C] min / Mittel / max"), 20, Qt::AlignRight}};
    std::vector<Row> rows;
    for (int p = 1; p <= kPositions; ++p) {
        const SideStats& pos = e.stats(p, Side::Positive);
        const SideStats& neg = e.stats(p, Side::Negative);
        // Positions with neither side occupied are left out. If no position is occupied, the table
        // has no rows and prints nothing.
        if (!pos.occupied && !neg.occupied) continue;
        // The case temperature belongs to the position, so the + side's range is used when valid
        // and the - side's otherwise.
        const ValueRange& tc = pos.tc.valid ? pos.tc : neg.tc;
        rows.push_back({{QString::number(p)},
                        {h.N[size_t(p - 1)]},
                        {minMeanMax(tc, "0.0")},
                        {pos.occupied ? minMeanMax(pos.tj, "0.0") : dash()},
                        {neg.occupied ? minMeanMax(neg.tj, "0.0") : dash()}});
    }
    c.table(columns, rows);
    c.paragraph(
        QStringLiteral("Alle Werte über die Sätze bei Prüfbedingung; negative Temperaturen (nicht gemessen) "
                       "zählen nicht."),
        reportFont(8), kMuted);
}

// Each gap with the records around it and how long no record came.
void gapsSection(Composer& c, const ReportContent& content) {
    const OrderEvaluation& e = content.evaluation;
    c.heading(QStringLiteral("Lücken in den Messdaten"), 40);
    // With no gaps only a short notice is printed, and no table.
    if (e.gaps.empty()) {
        c.paragraph(QStringLiteral("Keine fehlenden Sätze."), reportFont(9));
        return;
    }
    const std::vector<Column> columns{{QStringLiteral("fehlende Satz-Nr."), 16},
                                      {QStringLiteral("letzter Satz davor"), 22},
                                      {QStringLiteral("nächster Satz danach"), 22},
                                      {QStringLiteral("Dauer"), 12, Qt::AlignRight}};
    std::vector<Row> rows;
    for (size_t i = 0; i < e.gaps.size(); ++i) {
        const RecordGap& g = e.gaps[i];
        // gapTimes is read by the same index as gaps, so both must have the same length and order.
        const auto [before, after] = e.gapTimes[i];
        // A single missing record shows one number, and a run of them shows "first-last".
        const QString numbers =
            g.first == g.last ? QString::number(g.first) : QStringLiteral("%1-%2").arg(g.first).arg(g.last);
        // Times of zero or less stand for an unknown neighbouring record and show a dash. The
        // duration is computed only when both are known; the day-based difference is times 24, so
        // 0.5 gives 12.00 h.
        rows.push_back({{numbers, kFailed},
                        {before > 0 ? dateTime(before) : dash()},
                        {after > 0 ? dateTime(after) : dash()},
                        {before > 0 && after > 0 ? hours((after - before) * 24) : dash()}});
    }
    c.table(columns, rows);
}

// The controller link's and the database's outages from the trail.
void outagesSection(Composer& c, const ReportContent& content) {
    c.heading(QStringLiteral("Ausfälle der Steuerungsverbindung und der Datenbank"), 40);
    // Begin and end entries of the trail are paired by PairOutages. Any outage row is shown in
    // red.
    const std::vector<OutageLine> outages = PairOutages(content.trail);
    if (outages.empty()) {
        c.paragraph(QStringLiteral("Keine Ausfälle gemeldet."), reportFont(9));
        return;
    }
    const std::vector<Column> columns{{QStringLiteral("Ausfall"), 28},
                                      {QStringLiteral("Beginn"), 22},
                                      {QStringLiteral("Ende"), 22},
                                      {QStringLiteral("Dauer"), 12, Qt::AlignRight}};
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    std::vector<Row> rows;
    for (const OutageLine& o : outages) {
        const bool both = o.begin.isValid() && o.end.isValid();
        // An outage with no end shows "kein Ende gemeldet", and without both ends there is no
        // duration. Milliseconds are divided by 3.6e6 for hours, so 5 400 000 ms gives 1.50 h.
        rows.push_back({{o.what, kFailed},
                        {o.begin.isValid() ? o.begin.toString(format) : dash()},
                        {o.end.isValid() ? o.end.toString(format) : QStringLiteral("kein Ende gemeldet")},
                        {both ? hours(double(o.begin.msecsTo(o.end)) / 3.6e6) : dash()}});
    }
    c.table(columns, rows);
}

// Commands, back-fills and the changes of the order made after the test began.
void trailSection(Composer& c, const ReportContent& content) {
    const OrderEvaluation& e = content.evaluation;
    // The start is the first record's time. Without one the QDateTime stays invalid, so every
    // order change is dropped and the notice later reads "Versuch nicht begonnen".
    const QDateTime start = e.firstTime ? NumberToDateTime(*e.firstTime) : QDateTime();
    std::vector<Row> commands, changes;
    for (const TrailLine& line : content.trail) {
        const Row row{{line.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))}, {line.text}, {line.who}};
        // Outage lines are skipped here only after the row has been built; they appear in
        // outagesSection instead.
        if (!line.outage.isEmpty()) continue; // listed with the outages
        // Trail lines that are not order changes go to the command list. Order changes are kept
        // only if made at or after the start, and earlier ones are omitted.
        if (!line.orderChange)
            commands.push_back(row);
        else if (start.isValid() && line.time >= start)
            changes.push_back(row);
    }
    const std::vector<Column> columns{
        {QStringLiteral("Zeitpunkt"), 16}, {QStringLiteral("Eintrag"), 54}, {QStringLiteral("von"), 30}};
    c.heading(QStringLiteral("Befehle und Nachträge laut Änderungsprotokoll"), 40);
    if (commands.empty())
        c.paragraph(QStringLiteral("Keine Einträge."), reportFont(9));
    else
        c.table(columns, commands);
    c.heading(QStringLiteral("Änderungen des Auftrags nach Versuchsbeginn"), 40);
    if (changes.empty())
        c.paragraph(start.isValid() ? QStringLiteral("Keine Änderungen.")
                                    : QStringLiteral("Versuch nicht begonnen."),
                    reportFont(9));
    else
        c.table(columns, changes);
}

// The interruptions part starts on a new page, and then gaps, outages, trail and events follow in
// one continuous flow.
void eventPages(Composer& c, const ReportContent& content) {
    const std::vector<ReportEvent>& events = content.evaluation.events;
    c.newPage();
    c.paragraph(QStringLiteral("Unterbrechungen und Abweichungen"), reportFont(14, true));
    gapsSection(c, content);
    outagesSection(c, content);
    trailSection(c, content);
    c.heading(QStringLiteral("Ereignisse (ohne Speicherzyklen)"));
    if (events.empty()) {
        c.paragraph(QStringLiteral("Keine Ereignisse."), reportFont(9));
        return;
    }
    const std::vector<Column> columns{{QStringLiteral("Satz-Nr."), 8, Qt::AlignRight},
                                      {QStringLiteral("Zeitpunkt"), 16},
                                      {QStringLiteral("Zeit [h]"), 9, Qt::AlignRight},
                                      {QStringLiteral("Ereignis"), 67}};
    std::vector<Row> rows;
    rows.reserve(events.size());
    // Event text is red when LocateEvent reports a match for it, and black otherwise.
    for (const ReportEvent& ev : events)
        rows.push_back({{QString::number(ev.satznr)},
                        {dateTime(ev.zeitpunkt)},
                        {FormatPattern(QStringLiteral("0.00"), ev.hours)},
                        {ev.text, LocateEvent(ev.text) ? kFailed : QColor(Qt::black)}});
    c.table(columns, rows);
}

// Per device and side the leakage and gate current taken at each read point, with the verdict.
void readPointTable(Composer& c, const ReportContent& content) {
    const OrderEvaluation& e = content.evaluation;
    // Each configured read point hour becomes one table column, so the table widens with the
    // number of points.
    const std::vector<double>& points = e.criteria.readPointsH;
    c.heading(QStringLiteral("Werte an den Messpunkten"), 80);
    if (points.empty()) {
        c.paragraph(QStringLiteral("Keine Messpunkte festgelegt."), reportFont(9));
        return;
    }
    std::vector<Column> columns{{QStringLiteral("Pos."), 4, Qt::AlignRight},
                                {QStringLiteral("Prüfling"), 11},
                                {QStringLiteral("Seite"), 5}};
    // All read point columns together always weigh 62, so the whole table weighs 4 + 11 + 5 + 62 +
    // 13 = 95 whatever the count. With 4 points each column weighs 15.5.
    const double share = 62.0 / double(points.size());
    for (double h : points)
        columns.push_back({FormatPattern(QStringLiteral("0.## h"), h) + QStringLiteral("\nI / IG [mA]"),
                           share, Qt::AlignRight});
    columns.push_back({QStringLiteral("Urteil"), 13});
    std::vector<Row> rows;
    // An occupied device gets one row per occupied side, and only its first row repeats position
    // and device, so the two rows read as a pair.
    for (const DeviceVerdict& d : e.devices) {
        bool any = false;
        for (Side side : {Side::Positive, Side::Negative}) {
            const SideStats& s = e.stats(d.position, side);
            if (!s.occupied) continue;
            const SideVerdict& v = side == Side::Positive ? d.positive : d.negative;
            Row row{{any ? QString() : QString::number(d.position)},
                    {any ? QString() : d.device},
                    {side == Side::Positive ? QStringLiteral("+") : QStringLiteral("-")}};
            for (size_t i = 0; i < points.size(); ++i) {
                // A side with fewer stored read points than configured shows a grey dash for each
                // missing point.
                const auto& rp = i < s.readPoints.size() ? s.readPoints[i] : std::nullopt;
                row.push_back(
                    {rp ? value(rp->leak, "0.000") + QStringLiteral(" / ") + value(rp->gate, "0.00") : dash(),
                     rp ? QColor(Qt::black) : kMuted});
            }
            row.push_back({VerdictText(v.verdict), verdictColour(v.verdict), true});
            rows.push_back(row);
            any = true;
        }
        // A device with no occupied side still gets one grey row carrying its overall verdict, so
        // every device appears in the table.
        if (!any) {
            Row row{
                {QString::number(d.position)}, {d.device.trimmed().isEmpty() ? dash() : d.device}, {dash()}};
            for (size_t i = 0; i < points.size(); ++i)
                row.push_back({dash(), kMuted});
            row.push_back({VerdictText(d.overall), kMuted});
            rows.push_back(row);
        }
    }
    c.table(columns, rows);
    c.paragraph(QStringLiteral("Wert eines Messpunkts: erster Satz bei Prüfbedingung ab dem Messpunkt, "
                               "höchstens %1 danach; „–“: Messpunkt nicht erreicht.")
                    .arg(FormatPattern(QStringLiteral("0.## h"), e.criteria.readPointToleranceH)),
                reportFont(8), kMuted);
}

// The side verdict is printed by VerdictText alone; its reasons go to the separate reason column.
QString sideVerdictText(const SideVerdict& v) {
    return VerdictText(v.verdict);
}

// Verdicts start a new page. The reasons of both sides are prefixed with their side and joined by
// "; " into one cell.
void verdictPage(Composer& c, const ReportContent& content) {
    const OrderEvaluation& e = content.evaluation;
    c.newPage();
    c.heading(QStringLiteral("Bewertung je Prüfling"));
    const std::vector<Column> columns{{QStringLiteral("Pos."), 4, Qt::AlignRight},
                                      {QStringLiteral("Prüfling"), 12},
                                      {QStringLiteral("Seite + (DRM)"), 11},
                                      {QStringLiteral("Seite - (RRM)"), 11},
                                      {QStringLiteral("Urteil"), 11},
                                      {QStringLiteral("Begründung"), 51}};
    std::vector<Row> rows;
    for (const DeviceVerdict& d : e.devices) {
        QStringList reasons;
        for (const QString& r : d.positive.reasons)
            reasons << QStringLiteral("Seite +: ") + r;
        for (const QString& r : d.negative.reasons)
            reasons << QStringLiteral("Seite -: ") + r;
        rows.push_back({{QString::number(d.position)},
                        {d.device},
                        {sideVerdictText(d.positive), verdictColour(d.positive.verdict)},
                        {sideVerdictText(d.negative), verdictColour(d.negative.verdict)},
                        {VerdictText(d.overall), verdictColour(d.overall), true},
                        {reasons.join(QStringLiteral("; "))}});
    }
    c.table(columns, rows);
    readPointTable(c, content);
    // The criteria stay together on one page.
    c.heading(QStringLiteral("Bewertungskriterien: ") + CriteriaTitle(e.criteria), 190);
    for (const QString& line : CriteriaTexts(e.criteria))
        c.paragraph(QStringLiteral("• ") + line, reportFont(9));
}

// An empty creator or approver name prints a line to fill in by hand. The signature field is
// always such a line.
void signOff(Composer& c, const ReportContent& content) {
    c.heading(QStringLiteral("Freigabe"), 90);
    const QString blank = QStringLiteral("______________________________");
    c.fields({{QStringLiteral("erstellt von"),
               content.createdBy.trimmed().isEmpty() ? blank : content.createdBy.trimmed()},
              {QStringLiteral("Datum"), content.created.toString(QStringLiteral("dd.MM.yyyy"))},
              {QStringLiteral("freigegeben von"),
               content.approvedBy.trimmed().isEmpty() ? blank : content.approvedBy.trimmed()},
              {QStringLiteral("Datum, Unterschrift"), blank}},
             2);
    c.space(2 * kGap);
    c.paragraph(QStringLiteral("Ende des Prüfberichts Nr. %1").arg(content.reportNumber()),
                reportFont(10, true));
}

// Both passes call this one sequence, so any section must lay out the same way with and without a
// painter, or the footers show a wrong page total. finish paints the footer of the last page.
void compose(Composer& c, const ReportContent& content, const ChartPainter& charts) {
    headerPage(c, content);
    devicesTable(c, content);
    chartPages(c, content, charts);
    statsPages(c, content);
    eventPages(c, content);
    verdictPage(c, content);
    signOff(c, content);
    c.finish();
}

} // namespace

// Begin and end entries are paired by outage name in trail order. A begin for an outage that is
// already open is ignored, and an end closes the open outage of that name. An end with no open
// begin becomes its own row with no begin time, and an outage still open at the end keeps an
// invalid end. For example, begin A, begin A, end A, end A gives one complete row for A and one
// row with only an end.
std::vector<OutageLine> PairOutages(const std::vector<TrailLine>& trail) {
    std::vector<OutageLine> outages;
    // The value is the outage's index in `outages`, so its end can be filled in later.
    std::map<QString, size_t> open; // what → its outage without an end yet
    for (const TrailLine& line : trail) {
        if (line.outage.isEmpty()) continue;
        const auto it = open.find(line.outage);
        if (line.outageBegins) {
            if (it != open.end()) continue; // already away: the first beginning counts
            open.emplace(line.outage, outages.size());
            outages.push_back({line.outage, line.time, {}});
        } else if (it != open.end()) {
            outages[it->second].end = line.time;
            open.erase(it);
        } else {
            outages.push_back({line.outage, {}, line.time});
        }
    }
    return outages;
}

// Trimmed measurement number, a hyphen and the creation time as yyyyMMdd-HHmmss. Measurement
// number " 4711 " thus gives "4711-" followed by that timestamp.
QString ReportContent::reportNumber() const {
    return order.MESSNR.trimmed() + QStringLiteral("-") + created.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

bool ReportContent::provisional() const {
    // Only a finished order's verdicts are final.
    return evaluation.records > 0 && order.Status != OrderStatus::Finished;
}

// If the file cannot be opened, only error_ is set and writer_ stays empty. The page layout has
// zero margins because Composer lays out its own margins inside the full page.
ReportPdf::ReportPdf(const QString& path, const QString& title, const QString& creator)
    : path_(path), file_(path) {
    if (!file_.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("Datei %1 nicht schreibbar: %2").arg(path, file_.errorString());
        return;
    }
    writer_ = std::make_unique<QPdfWriter>(&file_);
    writer_->setResolution(kResolution);
    writer_->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(), QPageLayout::Millimeter));
    writer_->setTitle(title);
    writer_->setCreator(creator);
}

// Without a commit the save file drops what was written: an old report stays as it was.
ReportPdf::~ReportPdf() = default;

// The counting Composer has no painter and a page total of 0; its footers are never painted, since
// footer() returns at once without a painter. Its page count is passed to the painting Composer,
// and the returned value is the painting pass's own count.
int ReportPdf::render(QPainter& painter, const ReportContent& content, const ChartPainter& charts) {
    Composer counting(*writer_, nullptr, content, 0);
    compose(counting, content, charts);
    Composer painting(*writer_, &painter, content, counting.pages());
    compose(painting, content, charts);
    return painting.pages();
}

// Destroying the writer first completes the PDF output into the file before the commit replaces
// the target. Without a writer (failed open or earlier commit) this returns false without touching
// error_.
bool ReportPdf::commit() {
    if (!writer_) return false;
    writer_.reset();
    if (file_.error() != QFileDevice::NoError || !file_.commit()) {
        error_ = QStringLiteral("Fehler beim Schreiben von %1: %2").arg(path_, file_.errorString());
        return false;
    }
    return true;
}

// Returns an empty string on success, or an error text. The painter must end before commit so that
// all painting has reached the writer when it is destroyed.
QString WriteReportPdf(const QString& path, const ReportContent& content, const ChartPainter& charts) {
    ReportPdf pdf(path, QStringLiteral("Prüfbericht ") + content.order.MESSNR, content.productLine);
    if (!pdf.isOpen()) return pdf.error();
    QPainter painter;
    if (!painter.begin(pdf.device())) return QStringLiteral("Fehler beim Schreiben von %1").arg(path);
    pdf.render(painter, content, charts);
    painter.end();
    return pdf.commit() ? QString() : pdf.error();
}

QString ReportFileName(const QString& messnr) {
    QString name = messnr.trimmed();
    // Path separators, characters not allowed on common file systems and control characters become
    // '_'.
    for (QChar& ch : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(ch) || ch.unicode() < 32) ch = u'_';
    // After a replacement the name no longer starts with '.', so only the first character changes:
    // "..x" becomes "_.x.pdf".
    while (name.startsWith(u'.'))
        name[0] = u'_';
    // A blank measurement number falls back to "Bericht.pdf".
    if (name.isEmpty()) name = QStringLiteral("Bericht");
    return name + QStringLiteral(".pdf");
}

} // namespace htrb::view::report
