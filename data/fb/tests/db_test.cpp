/*
 * Tests the database classes against a fresh database per test. The FbDatabase fixture creates
 * t.fdb in its own temporary folder and, through ExecuteScript, a table T with one column per
 * type. The tests check that the engine's folders lie in the test run's folder, that typed values
 * come back as stored, that failures carry the server's text and SQL code, that a script stops at
 * its first failing statement, and that creating over an existing file fails.
 */
#include "fb/db.h"
#include "fb/embedded.h"
#include "fb/script.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <htrbtest/run.h>

using namespace htrb::fb;

namespace {

// Members are destroyed in reverse order, so conn closes before dir removes the folder holding the
// database.
class FbDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        params.database = dir.filePath("t.fdb");
        conn.create(params);
        const ScriptResult r =
            ExecuteScript(conn, "CREATE TABLE T (K INTEGER, S SMALLINT, D DOUBLE PRECISION, "
                                "TXT VARCHAR(10), DT DATE, TS TIMESTAMP, N NUMERIC(9,2));");
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }
    QTemporaryDir dir;
    ConnectParams params;
    Connection conn;
};

} // namespace

// A test's engine never shares its lock folder with an installation running on this machine.
TEST_F(FbDatabase, EngineFoldersBelongToTheTestRun) {
    const QString run = htrbtest::RunFolder();
    ASSERT_FALSE(run.isEmpty());
    // The appended slash requires a path below the run folder, not just a shared prefix: a run
    // folder /r1 must not accept /r10/engine.
    EXPECT_TRUE(EmbeddedBaseFolder().startsWith(run + '/')) << EmbeddedBaseFolder().toStdString();
    EXPECT_TRUE(qEnvironmentVariable("FIREBIRD_LOCK").startsWith(run + '/'));
    EXPECT_TRUE(qEnvironmentVariable("FIREBIRD").startsWith(run + '/'));
}

TEST_F(FbDatabase, TypedValuesRoundTrip) {
    const struct {
        const char* column;
        QVariant in;
        QVariant out;
    } cases[] = {
        {"K", 123456, 123456},          {"S", -32768, -32768},
        {"D", 1.25e-7, 1.25e-7},        {"TXT", QString::fromUtf8("Größe €"), QString::fromUtf8("Größe €")},
        {"TXT", QString(), QVariant()}, // empty text is stored as NULL
        {"N", 12.345, 12.35},           // scaled numbers round to their scale
        {"TS", 45352.25, 45352.25},     // 01.03.2024 06:00
        {"DT", 45352.75, 45352.0},      // a date keeps no time of day
        {"K", QVariant(), QVariant()},
    };
    // Each case runs in its own transaction that is rolled back, so T is empty again and the
    // SELECT sees exactly the one row just inserted.
    for (const auto& c : cases) {
        Transaction tx(conn);
        Statement ins(conn);
        ins.prepare(tx, QString("INSERT INTO T (%1) VALUES (:v)").arg(c.column));
        // Dates and timestamps go in as day numbers whose fraction is the time of day: 45352.25 is
        // six hours (0.25 × 24) into day 45352.
        if (QString(c.column) == "TS" || QString(c.column) == "DT")
            ins.setDateTime("V", c.in.toDouble());
        else
            ins.setValue("v", c.in);
        ins.execute(tx);
        Statement sel(conn);
        sel.prepare(tx, QString("SELECT %1 FROM T").arg(c.column));
        sel.open(tx);
        ASSERT_TRUE(sel.fetch()) << c.column;
        EXPECT_EQ(sel.asVariant(0), c.out) << c.column << " " << c.in.toString().toStdString();
        EXPECT_FALSE(sel.fetch());
        tx.rollback();
    }
}

TEST_F(FbDatabase, FailuresCarryTheServerText) {
    Transaction tx(conn);
    Statement st(conn);
    st.prepare(tx, "INSERT INTO T (S, TXT) VALUES (?, ?)");
    // Out of range for SMALLINT: refused before it reaches the server, with the server's wording.
    EXPECT_THROW(st.setInt(0, 40000), Error);
    st.setInt(0, 1);
    // "elf Zeichen" has 11 characters, one more than VARCHAR(10) holds, so execute must fail on
    // the server.
    st.setText(1, "elf Zeichen");
    try {
        st.execute(tx);
        FAIL() << "an over-long text was stored";
    } catch (const Error& e) {
        EXPECT_TRUE(e.serverText().contains("truncation")) << e.serverText().toStdString();
        EXPECT_NE(e.sqlCode(), 0);
        EXPECT_FALSE(e.sqlText().isEmpty());
    }
    // Errors are raised at prepare too, not only at execute.
    EXPECT_THROW(st.prepare(tx, "SELECT NOSUCH FROM T"), Error);
}

TEST_F(FbDatabase, ScriptStopsAtTheFirstFailureKeepingEarlierStatements) {
    // Each statement commits alone: the first runs (executed is 1), the second fails, the third
    // never starts.
    const ScriptResult r = ExecuteScript(conn, "INSERT INTO T (K) VALUES (1);\n"
                                               "INSERT INTO NOSUCH (K) VALUES (2);\n"
                                               "INSERT INTO T (K) VALUES (3);");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.executed, 1);
    EXPECT_TRUE(r.failedStatement.contains("NOSUCH"));
    Transaction tx(conn);
    Statement sel(conn);
    sel.prepare(tx, "SELECT MIN(K), MAX(K) FROM T");
    sel.execute(tx);
    EXPECT_EQ(sel.asInt(0), 1);
    // MIN and MAX both 1 show that row 1 was kept and row 3 never written.
    EXPECT_EQ(sel.asInt(1), 1);
}

// SetUp already created params.database, so a second create on the same name must throw, leave the
// file and stay unconnected.
TEST_F(FbDatabase, CreateRefusesAnExistingFile) {
    Connection other;
    EXPECT_THROW(other.create(params), Error);
    EXPECT_TRUE(QFile::exists(params.database));
    EXPECT_FALSE(other.connected());
}
