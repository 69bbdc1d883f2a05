// Data layer against the bare client library and isql-fb, measured side by side in one run:
//  (a) storing 10,000 measurement records, one commit each;
//  (b) reading the 100,000 records of one order into one array per column;
//  (c) the data module's (a) and (b) through a private Firebird server on 127.0.0.1 against the same work
//      on the embedded engine.
#include "data/dmhtrb.h"
#include "fb/client.h"
#include "fb/embedded.h"
#include "fbserver/privateserver.h"
#include "records/datetime.h"
#include "records/messdaten.h"
#include "schema/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <firebird/Interface.h>
#include <qzlib/dialogs.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <string>
#include <vector>

using namespace htrb;
using namespace Firebird;

QString NumberToDateTimeText(double number);

namespace {

constexpr int kStoreCount = 10000;
constexpr int kReadCount = 100000;

// Converts the timer's nanoseconds to seconds as a double, so 1,500,000,000 ns reads as 1.5.
double seconds(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e9;
}

// Prints one comparison line; a ratio above 1 means the data layer took longer than the other
// side, for example ours 2.0 s against 1.6 s gives 1.25.
void report(const char* what, const char* other, double ours, double theirs) {
    std::printf("%s: ours %.3f s, %s %.3f s, ratio %.2f\n", what, ours, other, theirs, ours / theirs);
    std::fflush(stdout);
}

// Builds the record numbered satz for order key, with values that depend only on key and satz, so
// every side of a comparison stores identical data.
TMessdaten sample(int key, int satz) {
    TMessdaten r;
    r.AUFTRAGKEY = key;
    r.SATZNR = satz;
    // Each further record moves ZEITPUNKT on by 1/1440 and ZEIT_STD by 1/60; record 60 has
    // ZEITPUNKT 45352.041667 and ZEIT_STD 1.0.
    r.ZEITPUNKT = 45352.0 + satz / 1440.0;
    r.ZEIT_STD = satz / 60.0;
    r.STATUS = "OK";
    r.EREIGNIS = "Versuch aktiv";
    r.RegelModus = 1;
    for (const MessField& f : MessFields())
        if (f.kind == MessKind::Float) SetMessNumber(r, f, satz * 0.001 + (&f - MessFields().data()));
    return r;
}

// The bare loop: the OO API with a message buffer filled by hand.
class BareInsert {
public:
    // Prepares the procedure call once with one placeholder per measurement field, inside a
    // transaction that is committed right away; the statement and its input metadata then serve
    // every store() call.
    BareInsert(IMaster* master, IAttachment* att) : master_(master), att_(att), status_(master->getStatus()) {
        std::string sql = "EXECUTE PROCEDURE INS_MESSDATENSATZ ?";
        for (int i = 1; i < kMessFieldCount; ++i)
            sql += ", ?";
        ITransaction* tra = att_->startTransaction(&status_, 0, nullptr);
        // The 3 is the SQL dialect.
        stmt_ = att_->prepare(&status_, tra, 0, sql.c_str(), 3, 0);
        tra->commit(&status_);
        meta_ = stmt_->getInputMetadata(&status_);
        // One zeroed message buffer sized from the input metadata is reused for every record, so
        // nothing is allocated per row.
        buffer_.assign(meta_->getMessageLength(&status_), 0);
    }
    // Releases the metadata and frees the statement; the attachment stays open and belongs to the
    // caller.
    ~BareInsert() {
        meta_->release();
        stmt_->free(&status_);
        status_.dispose();
    }
    // Fills the message buffer field by field from the record, in the order MessFields() gives,
    // which must match the procedure's parameter order.
    void store(const TMessdaten& r, bool commitEach, ITransaction*& tra) {
        unsigned char* b = buffer_.data();
        const auto fields = MessFields();
        for (unsigned i = 0; i < unsigned(kMessFieldCount); ++i) {
            *reinterpret_cast<short*>(b + meta_->getNullOffset(&status_, i)) = 0;
            unsigned char* p = b + meta_->getOffset(&status_, i);
            const MessField& f = fields[i];
            // Clearing the lowest bit drops the nullable flag from the Firebird type code, so
            // nullable and non-nullable columns take the same case; types not listed are left as
            // the buffer holds them.
            switch (meta_->getType(&status_, i) & ~1u) {
            case SQL_LONG:
                *reinterpret_cast<int32_t*>(p) = int32_t(MessNumber(r, f));
                break;
            case SQL_DOUBLE:
                *reinterpret_cast<double*>(p) = MessNumber(r, f);
                break;
            case SQL_TIMESTAMP: {
                const double v = MessNumber(r, f);
                auto* ts = reinterpret_cast<ISC_TIMESTAMP*>(p);
                // The whole-day part, shifted by a fixed day offset, becomes the date; the
                // fraction of the day becomes the time in ticks of 1/10000 s, 864000000 per day.
                ts->timestamp_date = ISC_DATE(std::floor(v)) + 15018;
                // A fraction of 0.5 gives 432000000 ticks.
                ts->timestamp_time = ISC_TIME(std::llround((v - std::floor(v)) * 864000000.0));
                break;
            }
            case SQL_VARYING: {
                const QByteArray text = MessText(r, f).toLatin1();
                *reinterpret_cast<uint16_t*>(p) = uint16_t(text.size());
                std::memcpy(p + 2, text.constData(), text.size());
                break;
            }
            }
        }
        // tra is shared through the reference: with commitEach false the first call starts one
        // transaction that later calls reuse, and the caller must commit it.
        if (!tra) tra = att_->startTransaction(&status_, 0, nullptr);
        stmt_->execute(&status_, tra, meta_, b, nullptr, nullptr);
        if (commitEach) {
            tra->commit(&status_);
            tra = nullptr;
        }
    }

private:
    IMaster* master_;
    IAttachment* att_;
    ThrowStatusWrapper status_;
    IStatement* stmt_ = nullptr;
    IMessageMetadata* meta_ = nullptr;
    std::vector<unsigned char> buffer_;
};

// Attaches as SYSDBA with the WIN1252 charset; the caller owns the returned attachment and must
// detach it.
IAttachment* bareAttach(IMaster* master, const QString& db, const QString& password = "gravelpit") {
    ThrowStatusWrapper st(master->getStatus());
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
    IProvider* prov = master->getDispatcher();
    IAttachment* att = prov->attachDatabase(&st, db.toLocal8Bit().constData(), dpb->getBufferLength(&st),
                                            dpb->getBuffer(&st));
    // The provider and the parameter block are released once the attachment exists; they are not
    // needed for its use.
    prov->release();
    dpb->dispose();
    st.dispose();
    return att;
}

// Stores records 1..count for one key; with commitEach false all of them go in one transaction
// committed at the end.
void bareStore(IMaster* master, IAttachment* att, int key, int count, bool commitEach) {
    BareInsert ins(master, att);
    ITransaction* tra = nullptr;
    for (int n = 1; n <= count; ++n)
        ins.store(sample(key, n), commitEach, tra);
    if (tra) {
        ThrowStatusWrapper st(master->getStatus());
        tra->commit(&st);
        st.dispose();
    }
}

// The bare read: fetch every row and append each column to its own array.
size_t bareRead(IMaster* master, IAttachment* att, int key) {
    ThrowStatusWrapper st(master->getStatus());
    ITransaction* tra = att->startTransaction(&st, 0, nullptr);
    IStatement* stmt =
        att->prepare(&st, tra, 0, "SELECT * FROM MESSDATEN \nwhere Auftragkey = ?\norder by zeitpunkt", 3, 0);
    IMessageMetadata* in = stmt->getInputMetadata(&st);
    std::vector<unsigned char> inBuf(in->getMessageLength(&st), 0);
    *reinterpret_cast<int16_t*>(inBuf.data() + in->getOffset(&st, 0)) = int16_t(key);
    IMessageMetadata* out = stmt->getOutputMetadata(&st);
    // Type, offset and null offset of each column are read once here, so the fetch loop does no
    // metadata calls per row.
    const unsigned cols = out->getCount(&st);
    std::vector<unsigned> type(cols), offset(cols), nullOffset(cols);
    for (unsigned c = 0; c < cols; ++c) {
        type[c] = out->getType(&st, c) & ~1u;
        offset[c] = out->getOffset(&st, c);
        nullOffset[c] = out->getNullOffset(&st, c);
    }
    // One array per column, indexed by column number; only the array matching the column's type is
    // filled, and columns of other types are skipped.
    std::vector<std::vector<double>> numbers(cols);
    std::vector<std::vector<std::string>> texts(cols);
    std::vector<unsigned char> buf(out->getMessageLength(&st));
    IResultSet* rs = stmt->openCursor(&st, tra, in, inBuf.data(), out, 0);
    size_t rows = 0;
    // Fetches until fetchNext reports anything but a row, which ends the loop at the end of the
    // result set.
    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
        for (unsigned c = 0; c < cols; ++c) {
            const unsigned char* p = buf.data() + offset[c];
            const bool null = *reinterpret_cast<const short*>(buf.data() + nullOffset[c]) != 0;
            switch (type[c]) {
            case SQL_VARYING:
                texts[c].emplace_back(null ? std::string()
                                           : std::string(reinterpret_cast<const char*>(p + 2),
                                                         *reinterpret_cast<const uint16_t*>(p)));
                break;
            case SQL_DOUBLE:
                // NULL numbers are kept as NaN and NULL texts as empty strings, so every array of
                // a filled column has one entry per row.
                numbers[c].push_back(null ? NAN : *reinterpret_cast<const double*>(p));
                break;
            case SQL_SHORT:
                numbers[c].push_back(null ? NAN : *reinterpret_cast<const int16_t*>(p));
                break;
            case SQL_LONG:
                numbers[c].push_back(null ? NAN : *reinterpret_cast<const int32_t*>(p));
                break;
            case SQL_TIMESTAMP: {
                const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
                numbers[c].push_back(null ? NAN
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
    // Committing ends the read-only use of the transaction; the row count is the only result
    // returned.
    tra->commit(&st);
    st.dispose();
    return rows;
}

// Times one isql-fb run of a script, process start included, waiting without limit; any failure
// prints its error output and returns NaN, which report then prints as nan.
double runIsql(const QString& db, const QString& scriptPath) {
    QProcess isql;
    isql.setStandardOutputFile(QProcess::nullDevice());
    // The same engine settings as the programs (FIREBIRD, FIREBIRD_LOCK are set in this process).
    isql.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    QElapsedTimer t;
    t.start();
    isql.start("isql-fb", {"-q", "-u", "SYSDBA", "-ch", "WIN1252", "-i", scriptPath, db});
    // A start failure also lands here, since waitForFinished then returns false.
    if (!isql.waitForFinished(-1) || isql.exitCode() != 0) {
        std::fprintf(stderr, "isql-fb failed: %s\n", isql.readAllStandardError().constData());
        return NAN;
    }
    return seconds(t);
}

// Writes the same records sample() gives, one EXECUTE PROCEDURE each followed by COMMIT, so isql
// also commits once per record.
QString isqlInsertScript(int key, int count) {
    QString s;
    for (int n = 1; n <= count; ++n) {
        const TMessdaten r = sample(key, n);
        QStringList values;
        for (const MessField& f : MessFields()) {
            if (f.kind == MessKind::Text)
                values << "'" + MessText(r, f) + "'";
            else if (f.kind == MessKind::DateTime)
                values << "'" + NumberToDateTimeText(MessNumber(r, f)) + "'";
            else
                values << QString::number(MessNumber(r, f), 'g', 17);
        }
        s += "EXECUTE PROCEDURE INS_MESSDATENSATZ " + values.join(", ") + ";\nCOMMIT;\n";
    }
    return s;
}

// The data module on the database the configuration names: records stored one commit each, the time
// taken; false when a record did not go in.
double storeThroughDataModule(int key, int count) {
    // A fresh data module per call, created before any timing, so its connection setup is excluded
    // from the measured time.
    TDMhtrb dm;
    dm.DataModuleCreate();
    TAuftragskopf h;
    h.AUFTRAGKEY = key;
    QElapsedTimer t;
    t.start();
    for (int n = 1; n <= count; ++n)
        dm.StoreRecord(sample(key, n), h, false);
    const double took = seconds(t);
    // A shortfall in the header's record count is only reported on stderr; the measured time is
    // still returned.
    if (h.ANZAHLDATENSAETZE != count) std::fprintf(stderr, "not every record was stored\n");
    return took;
}

// The data module's measurement dataset opened on one order: the time taken.
double readThroughDataModule(int key, int expected) {
    // The order key is set before the timer starts, so only open() is measured.
    TDMhtrb dm;
    dm.DataModuleCreate();
    dm.Messdaten().setAuftragkey(key);
    QElapsedTimer t;
    t.start();
    dm.Messdaten().open();
    const double took = seconds(t);
    // A row count other than expected is printed on stderr without changing the result.
    if (dm.Messdaten().rowCount() != expected)
        std::fprintf(stderr, "rows read: %d of %d\n", dm.Messdaten().rowCount(), expected);
    return took;
}

// Where the data module finds its database.
void configureDatabase(const QString& serverName, const QString& password) {
    // The data modules created in the store and read helpers are created after this call; main
    // calls it again with the server's database before part (c).
    qz::IniWriteString("HTRB_DB", "server name", serverName);
    qz::IniWriteString("HTRB_DB", "Password", password);
    qz::IniClose();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // All benchmark files live in this temporary directory, which is removed when it goes out of
    // scope.
    QTemporaryDir site;
    // Abort-or-ignore questions are answered with Ignore and every other dialog with Ok, so no
    // dialog waits for a person during the run.
    qz::SetDialogAnswerer([](const qz::DialogRequest& r) {
        return qz::DialogResult{
            r.kind == qz::DialogKind::AbortIgnore ? qz::DialogAnswer::Ignore : qz::DialogAnswer::Ok, {}};
    });
    qz::StartupOptions o;
    o.executablePath = QDir(site.path()).filePath("site/BENCHDATA");
    // The site folder is created before it becomes the current directory and holds the executable
    // path.
    QDir().mkpath(QDir(site.path()).filePath("site"));
    o.currentDirectory = QDir(site.path()).filePath("site");
    o.singleInstance = false;
    // Startup failure ends the benchmark with exit code 1 before any database work.
    if (!qz::QZStartup(o).ok) return 1;
    try {
        // env is kept alive to the end of the try block, which is why it is marked unused there.
        const fb::EmbeddedEnvironment env = fb::PrepareEmbeddedEnvironment();
        const QString db = qz::paths().Datapath + "/HTRB_519.fdb";
        fb::ConnectParams p;
        p.database = db;
        p.password = "gravelpit";
        schema::CreateDatabase(p);
        IMaster* master = fb::Client::load().master();
        // Each side runs alone on the database: with the SuperClassic engine every further
        // attachment holding pages makes writes wait for page-lock callbacks.
        auto detach = [&](IAttachment* att) {
            ThrowStatusWrapper st(master->getStatus());
            att->detach(&st);
            st.dispose();
        };

        // (a) one commit per record
        QElapsedTimer t;
        // The attach happens before t.start(), so only the stores are timed.
        IAttachment* att = bareAttach(master, db);
        t.start();
        // Each side stores under its own key (1 bare, 2 data module, 3 isql), so all three fill
        // the same table without clashing.
        bareStore(master, att, 1, kStoreCount, true);
        const double bare = seconds(t);
        detach(att);

        configureDatabase(db, "gravelpit");
        const double ours = storeThroughDataModule(2, kStoreCount);
        const QString script = QDir(site.path()).filePath("insert.sql");
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        // Latin-1 bytes match the WIN1252 charset given to isql-fb.
        f.write(isqlInsertScript(3, kStoreCount).toLatin1());
        f.close();
        const double isql = runIsql(db, script);
        report("store 10000 records", "bare fbclient", ours, bare);
        report("store 10000 records", "isql", ours, isql);

        // (b) reading one order of 100,000 records
        att = bareAttach(master, db);
        // Fills key 4 with 100,000 records in one transaction; this fill is not timed.
        bareStore(master, att, 4, kReadCount, false);
        detach(att);
        // A fresh attachment for the timed read, so the read does not share the one used by the
        // fill.
        att = bareAttach(master, db);
        t.restart();
        const size_t bareRows = bareRead(master, att, 4);
        const double bareReadTime = seconds(t);
        detach(att);
        const double oursRead = readThroughDataModule(4, kReadCount);
        if (bareRows != size_t(kReadCount)) std::fprintf(stderr, "rows read: bare %zu\n", bareRows);
        QFile sel(QDir(site.path()).filePath("select.sql"));
        sel.open(QIODevice::WriteOnly);
        // isql-fb writes its output to the null device, so this times the query and fetch without
        // printing.
        sel.write("SELECT * FROM MESSDATEN where Auftragkey = 4 order by zeitpunkt;\n");
        sel.close();
        const double isqlRead = runIsql(db, sel.fileName());
        report("read 100000 records", "bare fbclient", oursRead, bareReadTime);
        report("read 100000 records", "isql", oursRead, isqlRead);

        // (c) the same work through a server on 127.0.0.1: a database of its own, filled alike
        const fbserver::Access server =
            fbserver::Start({QDir(site.path()).filePath("server"), 0, {qz::paths().Datapath}});
        // Stops the server when the try block is left, normally or by an exception.
        struct EndsServer {
            QString folder;
            ~EndsServer() { fbserver::Stop(folder); }
        } endsServer{server.folder};
        const QString onServer = server.databaseName(qz::paths().Datapath + "/HTRB_SERVER.fdb");
        // A copy of the embedded parameters with the server's database name and password.
        fb::ConnectParams sp = p;
        sp.database = onServer;
        sp.password = server.password;
        schema::CreateDatabase(sp);
        configureDatabase(onServer, server.password);
        // The server database is new, so keys 2 and 4 are filled again there, the same way as on
        // the embedded engine.
        const double serverStore = storeThroughDataModule(2, kStoreCount);
        att = bareAttach(master, onServer, server.password);
        bareStore(master, att, 4, kReadCount, false);
        detach(att);
        const double serverRead = readThroughDataModule(4, kReadCount);
        // Here the embedded times stand as the divisor, so a ratio above 1 means the server is
        // slower.
        report("store 10000 records through a server", "embedded", serverStore, ours);
        report("read 100000 records through a server", "embedded", serverRead, oursRead);
        Q_UNUSED(env);
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_data: %s\n", e.what());
        return 1;
    } catch (const fbserver::Error& e) {
        std::fprintf(stderr, "bench_data: %s\n", e.what());
        return 1;
    } catch (const FbException& e) {
        char text[1024];
        fb::Client::load().util()->formatStatus(text, sizeof text, e.getStatus());
        std::fprintf(stderr, "bench_data: %s\n", text);
        return 1;
    }
    // Shutdown runs only after a full run; every failure above returns before it.
    qz::QZShutdown();
    return 0;
}

QString NumberToDateTimeText(double number) {
    return NumberToDateTime(number).toString("yyyy-MM-dd HH:mm:ss.zzz");
}
