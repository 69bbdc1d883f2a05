// A verified backup (gbak, trial restore, comparison, gzip) of a 300,000-record embedded database
// against a plain gbak backup of it.
#include "backup/backup.h"
#include "fb/embedded.h"
#include "schema/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace htrb;

namespace {

// This is the row count of the fill, and also the count the verified copy must report; main fails
// if MakeBackup's copy holds any other number.
constexpr int kRecords = 300000;

// Three orders' records written by the engine itself, every column filled.
QString fillSql() {
    QStringList columns, values;
    for (const schema::ColumnSpec& c : schema::MessdatenColumns()) {
        const QString name = QString::fromLatin1(c.name);
        const QString type = QString::fromLatin1(c.type);
        columns << name;
        // AUFTRAGKEY spreads the rows over keys 1 to 3 (i = 4 gives MOD(4, 3) + 1 = 2), and SATZNR
        // is the loop counter itself.
        if (name == QLatin1String("AUFTRAGKEY"))
            values << "MOD(:i, 3) + 1";
        else if (name == QLatin1String("SATZNR"))
            values << ":i";
        else if (type.startsWith("VARCHAR"))
            values << "'OK'";
        else if (type == "TIMESTAMP" || type == "DATE")
            values << "CURRENT_TIMESTAMP";
        else if (type == "INTEGER" || type == "SMALLINT")
            values << "MOD(:i, 7)";
        else
            values << ":i / 7.0";
    }
    // The whole fill runs on the server as one EXECUTE BLOCK, so the 300,000 inserts cost a single
    // statement call. Columns not matched above get :i / 7.0, so i = 10 gives about 1.43.
    return QString("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < %1) DO BEGIN "
                   "INSERT INTO MESSDATEN (%2) VALUES (%3); i = i + 1; END END")
        .arg(kRecords)
        .arg(columns.join(", "), values.join(", "));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    fb::ConnectParams db;
    db.database = dir.filePath("HTRB_519.fdb");
    try {
        schema::CreateDatabase(db);
        fb::Connection c;
        c.attach(db);
        // The three orders are inserted and committed, each in its own transaction, before the
        // bulk fill runs.
        for (int key = 1; key <= 3; ++key) {
            fb::Transaction tx(c);
            fb::Statement st(c);
            st.prepare(tx, "INSERT INTO AUFTRAEGE (MESSNR) VALUES (?)");
            st.setText(0, QString("BENCH-%1").arg(key));
            st.execute(tx);
            tx.commit();
        }
        fb::Transaction tx(c);
        fb::Statement st(c);
        st.prepareLiteral(tx, fillSql());
        st.execute(tx);
        tx.commit();
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "bench_backup: %s\n", qPrintable(e.serverText()));
        return 1;
    }

    QElapsedTimer t;
    t.start();
    QProcess gbak;
    // This is the reference: a gbak backup alone, with -g skipping garbage collection. The -1
    // makes waitForFinished wait without a time limit.
    gbak.start("gbak", {"-b", "-g", db.database, dir.filePath("plain.fbk")});
    if (!gbak.waitForFinished(-1) || gbak.exitCode() != 0) {
        std::fprintf(stderr, "bench_backup: gbak failed: %s\n", gbak.readAllStandardError().constData());
        return 1;
    }
    const double plain = t.nsecsElapsed() / 1e9;

    t.restart();
    // Timed as one call, so all of MakeBackup's work counts against the plain gbak figure,
    // including its verification and compression.
    const backup::BackupResult r =
        backup::MakeBackup(db, dir.filePath("sicherung"), QDateTime::currentDateTime());
    const double ours = t.nsecsElapsed() / 1e9;
    if (!r.ok || r.copy.totalRecords() != kRecords) {
        std::fprintf(stderr, "bench_backup: %s\n", qPrintable(r.message));
        return 1;
    }
    // A ratio above 1 means the verified backup took longer than plain gbak.
    std::printf("backup of %d records, verified and compressed: ours %.2f s, plain gbak %.2f s, ratio %.2f\n",
                kRecords, ours, plain, ours / plain);
    return 0;
}
