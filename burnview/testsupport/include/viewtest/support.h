#pragma once
// What the evaluation program's tests share: readable QString failures, a record whose every value
// is distinct, and a started test installation with a fresh database at the configured place and
// the data module on it.
#include <QString>
#include <data/dmhtrb.h>
#include <fb/script.h>
#include <gtest/gtest.h>
#include <htrbtest/site.h>
#include <ostream>
#include <qzlib/fil.h>
#include <qzlib/init.h>
#include <records/messdaten.h>
#include <schema/schema.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace viewtest {

// Every field holds a value no other field holds; numbers with two decimals survive a dump file.
inline htrb::TMessdaten DistinctRecord(int key, int satznr, double time = 45352.25) {
    htrb::TMessdaten r;
    int i = 0;
    for (const htrb::MessField& f : htrb::MessFields()) {
        ++i;
        if (f.kind == htrb::MessKind::Float) htrb::SetMessNumber(r, f, satznr * 1000.0 + i + 0.25);
    }
    r.AUFTRAGKEY = key;
    r.SATZNR = satznr;
    r.ZEITPUNKT = time;
    r.RegelModus = 2;
    r.Trend = true;
    r.Einregeln = false;
    r.STATUS = QString("S%1").arg(satznr);
    r.EREIGNIS = QString::fromUtf8("Ereignis Ü %1").arg(satznr);
    return r;
}

// The installation is started, the database created where the configuration expects it, `sql`
// run on it, then the data module created.
class DatabaseSite {
public:
    explicit DatabaseSite(const QString& sql = {}) {
        EXPECT_TRUE(site.start().ok);
        htrb::fb::ConnectParams p;
        p.database = qz::JoinPath(qz::paths().Datapath, "HTRB_519.fdb");
        htrb::schema::CreateDatabase(p);
        if (!sql.isEmpty()) {
            htrb::fb::Connection c;
            c.attach(p);
            const htrb::fb::ScriptResult r = htrb::fb::ExecuteScript(c, sql);
            EXPECT_TRUE(r.ok) << r.error.toStdString();
            c.detach();
        }
        dm.DataModuleCreate();
    }
    htrb::fb::Connection& conn() { return dm.htrbDB(); }
    // A query's first column of its first row; -1 without a row.
    int count(const QString& sql) {
        htrb::fb::Transaction tx(conn(), htrb::fb::TxMode::ReadOnly);
        htrb::fb::Statement st(conn());
        st.prepare(tx, sql);
        st.open(tx);
        return st.fetch() ? int(st.asInt(0)) : -1;
    }

    htrbtest::TestSite site;
    htrb::TDMhtrb dm;
};

} // namespace viewtest
