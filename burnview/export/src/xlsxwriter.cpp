// XLSX written directly: sheet XML with std::to_chars into large buffers, deflated in pieces of
// rows on every core and written in order into a ZIP container. Memory stays at a few pieces per
// thread however many records there are; progress is reported by the calling thread as the pieces
// reach the file. The file appears only when complete: a failure or a progress function that throws
// leaves the target as it was.
#include "sheets.h"
#include "zipwriter.h"

#include <QDateTime>
#include <QSaveFile>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace htrb::view {
namespace {

// Rows per piece: a few MB of XML, large enough for good compression and few hand-overs.
constexpr int kPieceRows = 1024;

// Cell formats of styles.xml, by their index in cellXfs.
enum Style { kGeneral = 0, kBold = 1, kDecimals0 = 2, kDecimals2 = 3, kDateTime = 4 };

// This declaration begins every XML part of the package.
constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kPackageRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";
// Closes sheetData and the worksheet. It is written only after the last piece of a sheet.
constexpr char kSheetEnd[] =
    "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
    "header=\"0.3\" footer=\"0.3\"/></worksheet>";
// The longest shortest-form double: "-2.2250738585072014e-308".
constexpr size_t kMaxNumberChars = 24;
// Row numbers go up to 1048576, which has seven digits.
constexpr size_t kMaxRowDigits = 7;

// Converts a column index to letters in bijective base 26, so 0 gives "A" and 25 gives "Z". For
// 26, n starts at 27: (27-1)%26 gives 'A', then n becomes 1 and gives another 'A', so the result
// is "AA".
QByteArray columnLetters(int c) {
    QByteArray letters;
    for (int n = c + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(char('A' + (n - 1) % 26));
    return letters;
}

// The escaping works on UTF-8 bytes. Bytes of multi-byte sequences are all 0x80 or above, so they
// never match these ASCII cases and pass through unchanged.
QByteArray escaped(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r': // a reader would turn a plain CR into a line feed
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The inline text of a cell from "<t" on; spaces at either end need xml:space to survive.
QByteArray inlineText(const QString& text) {
    const QString clean = detail::CleanCellText(text);
    // isSpace also counts tabs and line breaks, so these at either end also get
    // xml:space="preserve".
    const bool keepSpace = !clean.isEmpty() && (clean.front().isSpace() || clean.back().isSpace());
    // The closing "</t>" is left to the caller, which appends "</t></is></c>".
    return (keepSpace ? QByteArray("<t xml:space=\"preserve\">") : QByteArray("<t>")) + escaped(clean);
}

// Everything the threads read while formatting rows; fixed before they start.
struct SheetLayout {
    // perSheet is the number of data rows per sheet, not counting the header row, and rows is the
    // number of records in the whole table.
    int columns = 0, perSheet = 0, sheets = 0, rows = 0;
    // These pointers are indexed by table row and must stay valid while the threads format rows.
    std::vector<const double*> numbers;   // per column; null for a text column
    std::vector<const uint32_t*> textIds; // per column; null for a number column
    std::vector<QByteArray> cellStart;    // `<c r="AB`, the row number follows
    std::vector<QByteArray> cellMiddle;   // after the row number up to the value
    // Indexed by text id. formatRows writes no cell for id 0.
    std::vector<QByteArray> texts;        // distinct texts from "<t" on; 0 is the empty text
    // An upper bound on the bytes of one formatted row. formatRows sizes its buffer from it and
    // then writes without any bounds checks, so every fixed string added per cell must be counted
    // here.
    size_t maxRowBytes = 0;

    SheetLayout(const RecordTable& table, const ExportOptions& options) {
        columns = table.columnCount();
        rows = table.rowCount();
        perSheet = detail::RowsPerSheet(options);
        sheets = detail::SheetCount(rows, perSheet);
        size_t longestText = 0;
        for (const QString& t : table.distinctTexts()) {
            texts.push_back(inlineText(t));
            longestText = std::max(longestText, size_t(texts.back().size()));
        }
        // The 32 bytes cover the row frame: "<row r=\"" (8), up to 7 digits, "\">" (2) and
        // "</row>" (6), which is 23 bytes.
        maxRowBytes = 32;
        for (int c = 0; c < columns; ++c) {
            const ColumnType type = table.column(c).type;
            cellStart.push_back("<c r=\"" + columnLetters(c));
            if (type == ColumnType::Text) {
                numbers.push_back(nullptr);
                textIds.push_back(table.textIds(c).data());
                cellMiddle.push_back("\" t=\"inlineStr\"><is>");
                // The 13 bytes are "</t></is></c>".
                maxRowBytes += longestText + 13;
            } else {
                numbers.push_back(table.numbers(c).data());
                textIds.push_back(nullptr);
                // The style index must match the cellXfs order in styles(). Style 2 uses the
                // built-in format 1 ("0"), style 3 uses format 2 ("0.00"), and style 4 uses the
                // date-time format 164.
                const int style = type == ColumnType::DateTime           ? kDateTime
                                  : ExportDecimals(table.column(c)) == 2 ? kDecimals2
                                                                         : kDecimals0;
                cellMiddle.push_back("\" s=\"" + QByteArray::number(style) + "\"><v>");
                // The 8 bytes are "</v></c>".
                maxRowBytes += kMaxNumberChars + 8;
            }
            maxRowBytes += cellStart.back().size() + kMaxRowDigits + cellMiddle.back().size();
        }
    }
};

// One piece of a sheet: rows [first, last) of the table.
struct Job {
    int sheet, first, last;
    // firstOfSheet makes formatRows write the sheet start, and lastOfSheet makes it write
    // kSheetEnd and closes the sheet's ZIP entry in WriteXlsx.
    bool firstOfSheet, lastOfSheet;
};

// The CRC and size of the uncompressed XML are kept per piece, so WriteXlsx can combine them into
// the values for the whole sheet entry.
struct Piece {
    std::vector<char> data; // deflated
    uint32_t crc = 0;       // of the XML
    uint64_t size = 0;      // of the XML
};

// The dimension counts the header row: 3 columns and 1000 records give "A1:C1001". Only the first
// sheet is marked as the selected tab.
QByteArray sheetStart(const SheetLayout& l, const RecordTable& table, int sheet, int rowsInSheet) {
    QByteArray x = kXmlDeclaration;
    x += QByteArray("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">";
    x += "<dimension ref=\"A1:" + columnLetters(l.columns - 1) + QByteArray::number(rowsInSheet + 1) + "\"/>";
    x += sheet == 0 ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                    : "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
    x += "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData><row r=\"1\">";
    for (int c = 0; c < l.columns; ++c)
        x += l.cellStart[c] + "1\" s=\"" + QByteArray::number(kBold) + "\" t=\"inlineStr\"><is>" +
             inlineText(table.column(c).name) + "</t></is></c>";
    x += "</row>";
    return x;
}

// Bytes of one thread, reused from piece to piece without clearing.
struct Buffer {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0, size = 0;
    // The buffer is reallocated only when a larger one is needed, and its old bytes are not kept.
    char* room(size_t n) {
        if (n > capacity) {
            bytes.reset(new char[n]);
            capacity = n;
        }
        return bytes.get();
    }
};

// Formats the rows of a job into `out`.
void formatRows(const SheetLayout& l, const QByteArray& start, const Job& job, Buffer& out) {
    // The sheet start is counted even for pieces that do not write it, which makes the bound
    // higher than needed but never too low.
    char* const begin =
        out.room(size_t(start.size()) + size_t(job.last - job.first) * l.maxRowBytes + sizeof kSheetEnd);
    char* p = begin;
    auto put = [&p](const char* s, size_t n) {
        std::memcpy(p, s, n);
        p += n;
    };
    auto putBytes = [&put](const QByteArray& b) { put(b.constData(), size_t(b.size())); };
    if (job.firstOfSheet) putBytes(start);
    const int sheetFirst = job.sheet * l.perSheet;
    char rowText[16];
    for (int row = job.first; row < job.last; ++row) {
        // Row 1 is the header, so table row row of a sheet becomes row - sheetFirst + 2. With
        // 65535 rows per sheet, table row 65535 is the first record of sheet 1 and gets row number
        // 2.
        const size_t rowLength =
            size_t(std::to_chars(rowText, rowText + sizeof rowText, row - sheetFirst + 2).ptr - rowText);
        put("<row r=\"", 8);
        put(rowText, rowLength);
        put("\">", 2);
        for (int c = 0; c < l.columns; ++c) {
            if (const double* numbers = l.numbers[c]) {
                const double v = numbers[row];
                // NaN and infinities are skipped: no cell is written for them.
                if (!std::isfinite(v)) continue; // no number a reader takes: the cell stays empty
                putBytes(l.cellStart[c]);
                put(rowText, rowLength);
                putBytes(l.cellMiddle[c]);
                // The number gets kMaxNumberChars of room, which is the longest shortest-form
                // double.
                p = std::to_chars(p, p + kMaxNumberChars, v).ptr;
                put("</v></c>", 8);
            } else if (const uint32_t id = l.textIds[c][row]) {
                putBytes(l.cellStart[c]);
                put(rowText, rowLength);
                putBytes(l.cellMiddle[c]);
                putBytes(l.texts[id]);
                put("</t></is></c>", 13);
            }
        }
        put("</row>", 6);
    }
    // sizeof counts the terminating zero, which is left out.
    if (job.lastOfSheet) put(kSheetEnd, sizeof kSheetEnd - 1);
    out.size = size_t(p - begin);
}

// Threads that format and deflate the jobs in any order; the caller takes the pieces in order.
// At most a few pieces per thread wait to be taken, so memory does not grow with the records.
class Pieces {
public:
    // All worker threads start here and keep references to the layout, the sheet starts and the
    // jobs, so these must outlive the Pieces object. A worker claims job next_ only while next_ <
    // taken_ + ahead_. With 8 threads, ahead_ is 17, so at most 17 pieces run or wait untaken.
    Pieces(const SheetLayout& layout, const std::vector<QByteArray>& starts, const std::vector<Job>& jobs)
        : layout_(layout), starts_(starts), jobs_(jobs) {
        const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
        ahead_ = size_t(threads) * 2 + 1;
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { work(); });
    }
    // Setting stop_ and waking every thread makes each worker return at its next wait; a worker in
    // the middle of a job finishes that job first. All threads are joined before the referenced
    // data can go away.
    ~Pieces() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    // Blocks until piece index is done, or until any worker has failed; the first worker exception
    // is then rethrown in the calling thread. Raising taken_ and notifying lets waiting workers
    // claim further jobs.
    Piece take(size_t index) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return error_ || done_.count(index); });
        if (error_) std::rethrow_exception(error_);
        Piece piece = std::move(done_[index]);
        done_.erase(index);
        ++taken_;
        lock.unlock();
        changed_.notify_all();
        return piece;
    }

private:
    // Each thread has its own Deflater and Buffer. Jobs are claimed under the lock, while
    // formatting, the CRC and compression run outside it. The last piece of a sheet is compressed
    // with the final flag set.
    void work() {
        try {
            zip::Deflater deflater;
            Buffer xml;
            for (;;) {
                size_t index;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock,
                                  [&] { return stop_ || next_ >= jobs_.size() || next_ < taken_ + ahead_; });
                    // The worker also returns when every job has been claimed.
                    if (stop_ || next_ >= jobs_.size()) return;
                    index = next_++;
                }
                const Job& job = jobs_[index];
                formatRows(layout_, starts_[size_t(job.sheet)], job, xml);
                Piece piece;
                piece.crc = zip::Crc32(xml.bytes.get(), xml.size);
                piece.size = xml.size;
                deflater.compress(xml.bytes.get(), xml.size, job.lastOfSheet, piece.data);
                {
                    std::lock_guard lock(mutex_);
                    done_[index] = std::move(piece);
                }
                changed_.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                if (!error_) error_ = std::current_exception();
                stop_ = true;
            }
            changed_.notify_all();
        }
    }

    const SheetLayout& layout_;
    const std::vector<QByteArray>& starts_;
    const std::vector<Job>& jobs_;
    size_t ahead_ = 1;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0, taken_ = 0;
    bool stop_ = false;
    std::exception_ptr error_;
    // Finished pieces, keyed by job index, wait here until take() removes them in order.
    std::map<size_t, Piece> done_;
    std::vector<std::thread> threads_;
};

// Lists one worksheet override per sheet, sheet1.xml to sheetN.xml, matching the entry names in
// WriteXlsx.
QByteArray contentTypes(int sheets) {
    QByteArray x = kXmlDeclaration;
    x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/docProps/app.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    for (int s = 1; s <= sheets; ++s)
        x += "<Override PartName=\"/xl/worksheets/sheet" + QByteArray::number(s) +
             ".xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    return x + "</Types>";
}

QByteArray packageRelations() {
    return QByteArray(kXmlDeclaration) + "<Relationships xmlns=\"" + kPackageRelNs + "\">" +
           "<Relationship Id=\"rId1\" Type=\"" + kRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"" + kPackageRelNs +
           "/metadata/core-properties\" Target=\"docProps/core.xml\"/>" +
           "<Relationship Id=\"rId3\" Type=\"" + kRelNs +
           "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
}

QByteArray appProperties() {
    return QByteArray(kXmlDeclaration) +
           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
           "<Application>burnview</Application></Properties>";
}

QByteArray coreProperties() {
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    return QByteArray(kXmlDeclaration) +
           "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
           now + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now +
           "</dcterms:modified></cp:coreProperties>";
}

// Sheet s+1 is linked through rId s+1, matching workbookRelations. The styles part takes rId N+1,
// so the ids do not collide.
QByteArray workbook(int sheets) {
    QByteArray x = QByteArray(kXmlDeclaration) + "<workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs +
                   "\"><bookViews><workbookView/></bookViews><sheets>";
    for (int s = 0; s < sheets; ++s)
        x += "<sheet name=\"" + escaped(SheetName(s)) + "\" sheetId=\"" + QByteArray::number(s + 1) +
             "\" r:id=\"rId" + QByteArray::number(s + 1) + "\"/>";
    return x + "</sheets></workbook>";
}

QByteArray workbookRelations(int sheets) {
    QByteArray x = QByteArray(kXmlDeclaration) + "<Relationships xmlns=\"" + kPackageRelNs + "\">";
    for (int s = 1; s <= sheets; ++s)
        x += "<Relationship Id=\"rId" + QByteArray::number(s) + "\" Type=\"" + kRelNs +
             "/worksheet\" Target=\"worksheets/sheet" + QByteArray::number(s) + ".xml\"/>";
    x += "<Relationship Id=\"rId" + QByteArray::number(sheets + 1) + "\" Type=\"" + kRelNs +
         "/styles\" Target=\"styles.xml\"/>";
    return x + "</Relationships>";
}

// The cellXfs entries are in the order of the Style enum: general, bold font, format 1, format 2
// and the custom date-time format 164.
QByteArray styles() {
    const QByteArray xf = "fillId=\"0\" borderId=\"0\" xfId=\"0\"";
    return QByteArray(kXmlDeclaration) + "<styleSheet xmlns=\"" + kMainNs + "\">" +
           "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy hh:mm:ss\"/></numFmts>"
           "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"5\">"
           "<xf numFmtId=\"0\" fontId=\"0\" " +
           xf + "/><xf numFmtId=\"0\" fontId=\"1\" " + xf +
           " applyFont=\"1\"/><xf numFmtId=\"1\" fontId=\"0\" " + xf +
           " applyNumberFormat=\"1\"/><xf numFmtId=\"2\" fontId=\"0\" " + xf +
           " applyNumberFormat=\"1\"/><xf numFmtId=\"164\" fontId=\"0\" " + xf +
           " applyNumberFormat=\"1\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
}

// The whole part is compressed in one call with the final flag and stored without ZIP64 sizes. The
// CRC and size given to end() are those of the uncompressed content.
void addPart(zip::Writer& zip, zip::Deflater& deflater, const char* name, const QByteArray& content) {
    std::vector<char> packed;
    deflater.compress(content.constData(), size_t(content.size()), true, packed);
    zip.begin(name, false);
    zip.write(packed.data(), packed.size());
    zip.end(zip::Crc32(content.constData(), size_t(content.size())), uint64_t(content.size()));
}

} // namespace

// Plans the sheets and their pieces, writes the fixed package parts, then streams each sheet's
// pieces in job order while the workers compress ahead. Any exception leaves the QSaveFile
// uncommitted.
void WriteXlsx(const RecordTable& table, const QString& path, const ExportOptions& options) {
    const SheetLayout layout(table, options);
    std::vector<QByteArray> starts;
    std::vector<Job> jobs;
    std::vector<bool> large; // a sheet that may pass 4 GB gets ZIP64 sizes
    for (int s = 0; s < layout.sheets; ++s) {
        const int first = s * layout.perSheet, last = std::min(layout.rows, first + layout.perSheet);
        starts.push_back(sheetStart(layout, table, s, last - first));
        const double bound = double(starts.back().size()) + double(last - first) * double(layout.maxRowBytes);
        // The bound plus a 1% and 1 MB margin is compared with the 32-bit size limit. For example,
        // 1048575 rows at 4200 bytes each give about 4.4e9 bytes, which selects ZIP64 sizes.
        large.push_back(bound * 1.01 + 1e6 > double(0xFFFFFFFFu));
        // Rows are split into pieces of kPieceRows: 2500 rows give [0,1024), [1024,2048) and
        // [2048,2500). An empty sheet still gets one job, with first equal to last, so its start
        // and end are written.
        for (int from = first;; from += kPieceRows) {
            const int to = std::min(last, from + kPieceRows);
            jobs.push_back({s, from, to, from == first, to == last});
            if (to == last) break;
        }
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw ExportError::NotWritable(path);
    zip::Writer zip(file, path);
    zip::Deflater deflater;
    addPart(zip, deflater, "[Content_Types].xml", contentTypes(layout.sheets));
    addPart(zip, deflater, "_rels/.rels", packageRelations());
    addPart(zip, deflater, "docProps/app.xml", appProperties());
    addPart(zip, deflater, "docProps/core.xml", coreProperties());
    addPart(zip, deflater, "xl/workbook.xml", workbook(layout.sheets));
    addPart(zip, deflater, "xl/_rels/workbook.xml.rels", workbookRelations(layout.sheets));
    addPart(zip, deflater, "xl/styles.xml", styles());
    {
        // The block ends Pieces before finish and commit, so every thread is joined first. If
        // take() throws, the destructor stops the workers and the exception skips the commit.
        Pieces pieces(layout, starts, jobs);
        uint32_t crc = 0;
        uint64_t size = 0;
        for (size_t i = 0; i < jobs.size(); ++i) {
            const Job& job = jobs[i];
            if (job.firstOfSheet) {
                zip.begin("xl/worksheets/sheet" + QByteArray::number(job.sheet + 1) + ".xml",
                          large[size_t(job.sheet)]);
                // The CRC and size restart at zero for each sheet entry.
                crc = 0;
                size = 0;
            }
            const Piece piece = pieces.take(i);
            zip.write(piece.data.data(), piece.data.size());
            // Each piece's CRC is combined in order into the CRC of the sheet's whole XML.
            crc = zip::CombineCrc32(crc, piece.crc, piece.size);
            size += piece.size;
            if (job.lastOfSheet) zip.end(crc, size);
            // Passes every multiple of 100 in (first, last], for example 1100 to 2000 for a piece
            // from 1024 to 2048. Progress is therefore called only from this thread.
            for (int record = (job.first / 100 + 1) * 100; record <= job.last; record += 100)
                detail::Progress(options, record);
        }
    }
    // The ZIP container is finished before the commit, so the file appears under its name only
    // when complete.
    zip.finish();
    if (!file.commit()) throw ExportError::WriteFailed(path);
}

} // namespace htrb::view
