// Test helper: one process of the system on a shared embedded database.
//   htrb_db_worker insert DB KEY COUNT   stores COUNT records of order KEY, one commit each
//   htrb_db_worker read DB SECONDS        counts the records again and again for SECONDS
// Prints the last count (read) or "done" (insert); exit code 1 with the error on failure.
#include "fb/db.h"
#include "records/messdaten.h"
#include "schema/tempdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace htrb;

namespace {

fb::ConnectParams params(const QString& db) {
    return schema::TestParams(db);
}

void insert(const QString& db, int key, int count) {
    fb::Connection c;
    c.attach(params(db));
    QString sql = "EXECUTE PROCEDURE INS_MESSDATENSATZ ?";
    for (int i = 1; i < kMessFieldCount; ++i)
        sql += ", ?";
    fb::Transaction tx(c);
    fb::Statement st(c);
    st.prepare(tx, sql);
    for (int n = 1; n <= count; ++n) {
        for (int i = 0; i < kMessFieldCount; ++i)
            st.setDouble(i, n + i / 1000.0);
        st.setInt(0, key);
        st.setInt(1, n);
        st.setDateTime(2, 45352.0 + n / 1440.0);
        st.setText(4, "OK");
        st.setText(5, "E");
        st.execute(tx);
        tx.commit();
    }
}

int64_t read(const QString& db, int seconds) {
    fb::Connection c;
    c.attach(params(db));
    QElapsedTimer t;
    t.start();
    int64_t last = 0;
    do {
        fb::Transaction tx(c, fb::TxMode::ReadOnly);
        fb::Statement st(c);
        st.prepare(tx, "SELECT * FROM MESSDATEN order by zeitpunkt");
        st.open(tx);
        int64_t rows = 0;
        while (st.fetch())
            ++rows;
        last = rows;
        tx.commit();
    } while (t.elapsed() < seconds * 1000);
    return last;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    QTextStream out(stdout);
    try {
        if (a.size() == 5 && a[1] == "insert") {
            insert(a[2], a[3].toInt(), a[4].toInt());
            out << "done\n";
            return 0;
        }
        if (a.size() == 4 && a[1] == "read") {
            out << read(a[2], a[3].toInt()) << "\n";
            return 0;
        }
    } catch (const fb::Error& e) {
        out << "error: " << e.what() << "\n";
        return 1;
    }
    out << "usage\n";
    return 2;
}
