// The evaluation program against the bare tools, side by side in one run:
//  (a) loading an order of 300,000 records into the column arrays (in two halves over two
//      attachments), against a bare client fetch loop of the same rows through one attachment and
//      against isql-fb writing them to /dev/null;
//  (b) XLSX export of 100,000 records against a bare libxlsxwriter program writing the same cells;
//  (c) CSV export of the same records against writing the same numbers with std::to_chars;
//  (d) replot of the four charts with every curve at 300,000 points (offscreen);
//  (e) the test report (PDF with the four charts) of the same 300,000 records against their load.
// Also the memory the shown order takes beyond its arrays, and what the report adds at its peak.
#include "view/chartpanel.h"
#include "view/export.h"
#include "view/loader.h"
#include "view/orderreport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fb/client.h>
#include <fb/embedded.h>
#include <fb/script.h>
#include <firebird/Interface.h>
#include <qzlib/dialogs.h>
#include <qzlib/init.h>
#include <schema/schema.h>
#include <xlsxwriter.h>

using namespace htrb;
using namespace htrb::view;
using namespace Firebird;

namespace {

// Order 1 holds kLoadCount rows, which are loaded, replotted and reported. Order 2 holds
// kExportCount rows, used only for the exports.
constexpr int kLoadCount = 300000;
constexpr int kExportCount = 100000;

double seconds(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e9;
}

// A ratio above 1 means ours was slower. stdout is flushed after each line, so earlier results
// stay visible if a later stage fails.
void printRatio(const char* what, const char* other, double ours, double theirs) {
    std::printf("%s: ours %.3f s, %s %.3f s, ratio %.2f\n", what, ours, other, theirs, ours / theirs);
    std::fflush(stdout);
}

// Scans /proc/self/status and converts the first matching line's kB value to MB: "VmRSS:   204800
// kB" gives 200.0. A missing key gives 0.
double statusMb(const char* key) {
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    const int length = int(std::strlen(key));
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(length).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
double residentMb() {
    return statusMb("VmRSS:");
}
// The peak resident size since the last resetPeak().
double peakMb() {
    return statusMb("VmHWM:");
}
// If clear_refs cannot be opened, nothing is reset, and peakMb then reports the peak since the
// process started.
void resetPeak() {
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Rows made by the server: every float column a different function of the record number.
QString fillScript(int key, int count) {
    QStringList columns, values;
    int k = 0;
    for (const ColumnDef& c : RecordColumns()) {
        columns << c.name;
        if (c.name == "ZEITPUNKT")
            values << "DATEADD(:I MINUTE TO TIMESTAMP '2024-03-01 06:00:00')";
        else if (c.name == "SATZNR")
            values << ":I + 1";
        else if (c.name == "ZEIT_STD")
            values << ":I / 60.0";
        else if (c.name == "EREIGNIS")
            values << "IIF(MOD(:I, 500) = 0, 'Temperaturgrenze Pos. 3', NULL)";
        else if (c.name == "STATUS")
            values << "'B'";
        else if (c.type == ColumnType::Integer)
            values << "MOD(:I, 3)";
        else
            values << QString("SIN(:I * 0.001 + %1) * 100 + %1").arg(++k);
    }
    // All rows go in through one EXECUTE BLOCK. AUFTRAGKEY is added as a literal, since it is not
    // among RecordColumns().
    return QString("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                   "INSERT INTO MESSDATEN (AUFTRAGKEY, %2) VALUES (%3, %4); I = I + 1; END END")
        .arg(count)
        .arg(columns.join(", "))
        .arg(key)
        .arg(values.join(", "));
}

// Opens a bare attachment through the OO API with only a user name and the WIN1252 charset. The
// provider and DPB builder are released once the attachment exists.
IAttachment* bareAttach(IMaster* master, const QString& db) {
    ThrowStatusWrapper st(master->getStatus());
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
    IProvider* prov = master->getDispatcher();
    IAttachment* att = prov->attachDatabase(&st, db.toLocal8Bit().constData(), dpb->getBufferLength(&st),
                                            dpb->getBuffer(&st));
    prov->release();
    dpb->dispose();
    st.dispose();
    return att;
}

// The limit: fetch every row of the same select and append each value to its column's array.
size_t bareLoad(IMaster* master, IAttachment* att, int key) {
    ThrowStatusWrapper st(master->getStatus());
    ITransaction* tra = att->startTransaction(&st, 0, nullptr);
    const QByteArray sql = RecordSelectSql().toLatin1();
    // Prepares the same select the loader uses, in SQL dialect 3. The order key goes into the
    // input message's first parameter.
    IStatement* stmt = att->prepare(&st, tra, 0, sql.constData(), 3, 0);
    IMessageMetadata* in = stmt->getInputMetadata(&st);
    std::vector<unsigned char> inBuf(in->getMessageLength(&st), 0);
    *reinterpret_cast<int32_t*>(inBuf.data() + in->getOffset(&st, 0)) = key;
    IMessageMetadata* out = stmt->getOutputMetadata(&st);
    const unsigned cols = out->getCount(&st);
    std::vector<unsigned> type(cols), offset(cols), nullOffset(cols);
    for (unsigned c = 0; c < cols; ++c) {
        // Clearing the low bit drops Firebird's nullable flag, so nullable and non-nullable
        // columns land in the same case.
        type[c] = out->getType(&st, c) & ~1u;
        offset[c] = out->getOffset(&st, c);
        nullOffset[c] = out->getNullOffset(&st, c);
    }
    // Holds one vector per column. A column fills only the kind of vector its type matches, and
    // types outside the switch are fetched but not stored.
    std::vector<std::vector<double>> numbers(cols);
    std::vector<std::vector<std::string>> texts(cols);
    std::vector<unsigned char> buf(out->getMessageLength(&st));
    IResultSet* rs = stmt->openCursor(&st, tra, in, inBuf.data(), out, 0);
    size_t rows = 0;
    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
        for (unsigned c = 0; c < cols; ++c) {
            const unsigned char* p = buf.data() + offset[c];
            // The NULL indicator is a short at its own offset. NULL becomes 0 or an empty string,
            // so each stored column keeps one entry per row.
            const bool null = *reinterpret_cast<const short*>(buf.data() + nullOffset[c]) != 0;
            switch (type[c]) {
            case SQL_VARYING:
                // A VARYING value is a 2-byte length followed by that many bytes.
                texts[c].emplace_back(null ? std::string()
                                           : std::string(reinterpret_cast<const char*>(p + 2),
                                                         *reinterpret_cast<const uint16_t*>(p)));
                break;
            case SQL_DOUBLE:
                numbers[c].push_back(null ? 0 : *reinterpret_cast<const double*>(p));
                break;
            case SQL_SHORT:
                numbers[c].push_back(null ? 0 : *reinterpret_cast<const int16_t*>(p));
                break;
            case SQL_LONG:
                numbers[c].push_back(null ? 0 : *reinterpret_cast<const int32_t*>(p));
                break;
            case SQL_TIMESTAMP: {
                const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
                // Timestamps become a shifted day number plus a fraction of a day. The time part
                // counts 1/10,000 s, so 86,400 × 10,000 = 864,000,000 units make one day, and noon
                // adds 0.5.
                numbers[c].push_back(null ? 0
                                          : ts->timestamp_date - 15018 + ts->timestamp_time / 864000000.0);
                break;
            }
            }
        }
        ++rows;
    }
    rs->close(&st);
    in->release();
    out->release();
    stmt->free(&st);
    tra->commit(&st);
    st.dispose();
    // Only the row count is returned. The arrays are dropped, so the function measures just the
    // fetch and append cost.
    return rows;
}

// The time includes process start, and the output is discarded to the null device. On failure it
// returns NAN, which printRatio then prints as the isql-fb time.
double runIsql(const QString& db, const QString& scriptPath) {
    QProcess isql;
    isql.setStandardOutputFile(QProcess::nullDevice());
    isql.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    QElapsedTimer t;
    t.start();
    isql.start("isql-fb", {"-q", "-u", "SYSDBA", "-ch", "WIN1252", "-i", scriptPath, db});
    if (!isql.waitForFinished(-1) || isql.exitCode() != 0) {
        std::fprintf(stderr, "isql-fb failed: %s\n", isql.readAllStandardError().constData());
        return NAN;
    }
    return seconds(t);
}

// The bare XLSX side: the same cells with the same formats, nothing else.
void bareXlsx(const RecordTable& t, const QString& path) {
    // constant_memory makes libxlsxwriter write each row as it goes. That requires rows in
    // ascending order, which the loops below keep.
    lxw_workbook_options wo{};
    wo.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &wo);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* f0 = workbook_add_format(wb);
    format_set_num_format(f0, "0");
    lxw_format* f2 = workbook_add_format(wb);
    format_set_num_format(f2, "0.00");
    lxw_format* fd = workbook_add_format(wb);
    format_set_num_format(fd, "dd.mm.yyyy hh:mm:ss");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "data");
    const int cols = t.columnCount();
    for (int c = 0; c < cols; ++c)
        worksheet_write_string(ws, 0, c, t.column(c).name.toUtf8().constData(), bold);
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < cols; ++c) {
            const ColumnType type = t.column(c).type;
            if (type == ColumnType::Text) {
                // Empty texts leave the cell blank. Numbers take the date, two-decimal or integer
                // format by column type.
                if (!t.text(c, r).isEmpty())
                    worksheet_write_string(ws, r + 1, c, t.text(c, r).toUtf8().constData(), nullptr);
            } else {
                worksheet_write_number(ws, r + 1, c, t.number(c, r),
                                       type == ColumnType::DateTime ? fd
                                       : type == ColumnType::Float  ? f2
                                                                    : f0);
            }
        }
    workbook_close(wb);
}

// The bare CSV side: every number with std::to_chars, texts as they are.
void bareCsv(const RecordTable& t, const QString& path) {
    // Writes no header row and no quoting: texts go out as they are, with columns separated by ';'
    // and rows by CRLF.
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    std::string buf;
    char tmp[32];
    for (int r = 0; r < t.rowCount(); ++r) {
        for (int c = 0; c < t.columnCount(); ++c) {
            if (c) buf += ';';
            if (t.column(c).type == ColumnType::Text)
                buf += t.text(c, r).toStdString();
            else
                buf.append(tmp, std::to_chars(tmp, tmp + sizeof tmp, t.number(c, r)).ptr);
        }
        buf += "\r\n";
        // The buffer is written out whenever it passes 1 MiB (1 << 20 bytes), and the remainder
        // after the last row.
        if (buf.size() > (1 << 20)) {
            std::fwrite(buf.data(), 1, buf.size(), f);
            buf.clear();
        }
    }
    std::fwrite(buf.data(), 1, buf.size(), f);
    std::fclose(f);
}

// Returns the wall time of one call of f, in seconds.
template <class F> double timed(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return seconds(t);
}

} // namespace

int main(int argc, char** argv) {
    // Uses offscreen rendering unless the environment already names a platform, so the charts
    // render without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir site;
    qz::SetDialogAnswerer([](const qz::DialogRequest& r) {
        return qz::DialogResult{
            r.kind == qz::DialogKind::AbortIgnore ? qz::DialogAnswer::Ignore : qz::DialogAnswer::Ok, {}};
    });
    qz::StartupOptions o;
    QDir().mkpath(QDir(site.path()).filePath("site"));
    o.executablePath = QDir(site.path()).filePath("site/BENCHVIEW");
    o.currentDirectory = QDir(site.path()).filePath("site");
    o.singleInstance = false;
    if (!qz::QZStartup(o).ok) return 1;
    try {
        fb::PrepareEmbeddedEnvironment();
        fb::ConnectParams p;
        p.database = QDir(site.path()).filePath("bench.fdb");
        schema::CreateDatabase(p);
        fb::Connection conn;
        conn.attach(p);
        // SET TERM lets the block's inner semicolons pass through the script runner, and a failed
        // script is rethrown as fb::Error.
        for (const auto& [key, count] : {std::pair{1, kLoadCount}, std::pair{2, kExportCount}}) {
            const fb::ScriptResult r =
                fb::ExecuteScript(conn, "SET TERM ^ ;\n" + fillScript(key, count) + "^\nSET TERM ; ^\n");
            if (!r.ok) throw fb::Error(r.error);
        }

        // (a) load
        const double rssBefore = residentMb();
        std::unique_ptr<RecordTable> shown;
        LoadInfo loadInfo;
        const double ours = timed([&] { shown = LoadOrderRecords(conn, 1, LoadOptions{}, &loadInfo); });
        IMaster* master = fb::Client::load().master();
        // The bare load opens its own attachment after ours has finished, and detaches it before
        // isql-fb runs.
        IAttachment* att = bareAttach(master, p.database);
        size_t bareRows = 0;
        const double bare = timed([&] { bareRows = bareLoad(master, att, 1); });
        {
            ThrowStatusWrapper st(master->getStatus());
            att->detach(&st);
            st.dispose();
        }
        // A mismatch is only reported; the run goes on.
        if (bareRows != size_t(shown->rowCount())) std::fprintf(stderr, "row counts differ\n");
        printRatio("load 300000 records", "bare fbclient", ours, bare);
        std::printf("load 300000 records: %d of them through the second attachment%s\n",
                    loadInfo.secondRecords, loadInfo.readAgain ? ", then read again" : "");
        const QString script = QDir(site.path()).filePath("select.sql");
        QFile s(script);
        s.open(QIODevice::WriteOnly);
        // Every ? in the select becomes 1, the order key, since the script passes no parameters.
        s.write((QString(RecordSelectSql()).replace("?", "1") + ";\n").toLatin1());
        s.close();
        printRatio("load 300000 records", "isql-fb to /dev/null", ours, runIsql(p.database, script));

        // (d) replot with every curve at 300,000 points
        TChartPanel panel;
        ChartSettings settings;
        panel.resize(1800, 1000);
        panel.applySettings(settings);
        panel.setCurves(shown.get(), settings);
        ItemFlags items = ChartSettings::AllItems();
        PositionFlags positions;
        positions.fill(true);
        panel.setVisibility(items, positions);
        panel.show();
        // All items and all positions are visible, so every curve carries all the loaded points.
        panel.layoutCharts(GroupsOf(items));
        auto replot = [&] {
            for (int c = 0; c < kCharts; ++c)
                panel.chart(c)->replot(QCustomPlot::rpImmediateRefresh);
        };
        // The first replot runs untimed, and the printed figure is the average of the next five.
        replot();
        const int rounds = 5;
        const double perReplot = timed([&] {
                                     for (int i = 0; i < rounds; ++i)
                                         replot();
                                 }) /
                                 rounds;
        std::printf("replot 4 charts, %zu curves x %d points: %.1f ms per replot (target < 100 ms)\n",
                    Curves().size(), shown->rowCount(), perReplot * 1000);
        const double rssShown = residentMb();
        // Growth is compared with the arrays' own size: arrays of 200 MB and growth of 260 MB give
        // 1.30.
        std::printf("memory while shown: arrays %.1f MB, process grew %.1f MB, ratio %.2f (target <= 1.5)\n",
                    shown->bytes() / 1048576.0, rssShown - rssBefore,
                    (rssShown - rssBefore) / (shown->bytes() / 1048576.0));
        std::fflush(stdout);
        panel.hide();
        // Curves are detached from the table before the report runs.
        panel.setCurves(nullptr, settings);

        // (e) the test report of the shown order: nine fitted positions, charts as designed
        TAuftragskopf order;
        order.AUFTRAGKEY = 1;
        order.MESSNR = "BENCH";
        order.T_CASE = 150;
        for (int k = 0; k < kPositions; ++k) {
            order.N[k] = QString("DUT-%1").arg(k + 1);
            order.P[k] = order.M[k] = true;
        }
        const double rssReport = residentMb();
        // The peak is reset just before the report, so peakMb minus rssReport is the report's own
        // peak above the shown order.
        resetPeak();
        QString error;
        const double reportTime = timed([&] {
            error = WriteOrderReport(QDir(site.path()).filePath("bench.pdf"), order, *shown, settings);
        });
        if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
        // The report time is compared with the load time of the same records, not with another
        // tool.
        printRatio("test report 300000 records", "their load", reportTime, ours);
        std::printf(
            "memory of the report: peak %.1f MB above the shown order (arrays %.1f MB), pdf %.1f MB\n",
            peakMb() - rssReport, shown->bytes() / 1048576.0,
            QFileInfo(QDir(site.path()).filePath("bench.pdf")).size() / 1048576.0);
        std::fflush(stdout);
        // The 300,000-record table is freed before order 2 is loaded.
        shown.reset();

        // (b), (c) exports of 100,000 records
        const std::unique_ptr<RecordTable> part = LoadOrderRecords(conn, 2);
        ExportOptions xo;
        xo.format = ExportFormat::Xlsx;
        const double xOurs = timed([&] { ExportRecords(*part, QDir(site.path()).filePath("o.xlsx"), xo); });
        const double xBare = timed([&] { bareXlsx(*part, QDir(site.path()).filePath("b.xlsx")); });
        printRatio("xlsx export 100000 records", "bare libxlsxwriter", xOurs, xBare);
        ExportOptions co;
        co.format = ExportFormat::Csv;
        const double cOurs = timed([&] { ExportRecords(*part, QDir(site.path()).filePath("o.csv"), co); });
        const double cBare = timed([&] { bareCsv(*part, QDir(site.path()).filePath("b.csv")); });
        printRatio("csv export 100000 records", "std::to_chars", cOurs, cBare);
        // XLS has no bare counterpart, so only its own time is printed.
        ExportOptions lo;
        lo.format = ExportFormat::Xls;
        std::printf("xls export 100000 records: ours %.3f s (no reference)\n",
                    timed([&] { ExportRecords(*part, QDir(site.path()).filePath("o.xls"), lo); }));
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_burnview: %s\n", e.serverText().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_burnview: %s\n", e.what());
        return 1;
    }
    return 0;
}
