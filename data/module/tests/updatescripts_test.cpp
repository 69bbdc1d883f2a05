/*
 * Tests RunUpdateScripts. It runs the scripts waiting in the configuration folder against the
 * database and moves each one into the UPDATES subfolder, adding _ERR to the name when the script
 * failed. The fixture creates a fresh database and attaches its own connection to count AUFTRAEGE
 * rows. drop places a script, and pending and archived check where it ended up. The cases cover a
 * failure part way through, SET TERM procedure bodies, comments, the name order of further
 * scripts, a rerun, an unreachable database, and isql settings that are accepted or refused. One
 * test checks how the data module reports failed scripts.
 */
#include "data/dmhtrb.h"
#include "data/updatescripts.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <qzlib/fil.h>

using namespace htrb;
using namespace htrbtest;

namespace {

class UpdateScripts : public ::testing::Test {
protected:
    // env is constructed before SetUp runs, so the site has already started. The database is
    // created before the attach, and config names the test site's configuration folder.
    void SetUp() override {
        env.createDatabase();
        conn.attach(env.params());
        config = qz::paths().Configpath;
    }
    // The script is written as raw bytes. The test stops here if the file cannot be opened.
    void drop(const QString& name, const QByteArray& text) {
        QFile f(qz::JoinPath(config, name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    bool pending(const QString& name) const { return QFile::exists(qz::JoinPath(config, name)); }
    // A script that ran is kept in UPDATES under its own name; a failed one gets _ERR appended.
    bool archived(const QString& name) const {
        return QFile::exists(qz::JoinPath(config, "UPDATES/" + name));
    }
    // Counts orders through the fixture's connection, separately from the runner's own connection.
    int64_t orders() { return Scalar(conn, "SELECT COUNT(*) FROM AUFTRAEGE"); }

    DataSite env;
    fb::Connection conn;
    QString config;
};

} // namespace

// Statements before the failing one stay in effect and the third never runs. The script is
// archived only as UPDATE.SQL_ERR, and the run names the failing statement. The runner itself
// shows no message.
TEST_F(UpdateScripts, FailingMiddleStatementKeepsTheFirstAndStops) {
    drop("UPDATE.SQL", "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('A');\n"
                       "INSERT INTO NICHTDA (X) VALUES (1);\n"
                       "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('C');\n");
    const auto runs = RunUpdateScripts(config, env.params());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_FALSE(runs[0].ok);
    // Only the insert of 'A' remains, so the count is 1.
    EXPECT_EQ(orders(), 1);
    EXPECT_TRUE(archived("UPDATE.SQL_ERR"));
    EXPECT_FALSE(archived("UPDATE.SQL"));
    EXPECT_FALSE(pending("UPDATE.SQL"));
    EXPECT_TRUE(runs[0].statement.contains("NICHTDA"));
    EXPECT_TRUE(env.messages.errors.isEmpty()) << "the data module shows it, not the runner";
}

// Creating TDMhtrb reports both failing scripts as errors and still opens the order table. The
// first message names UPDATE.SQL, the missing table and the _ERR archive, and it is kept. The
// second message masks the password text as '***'.
TEST_F(UpdateScripts, TheDataModuleShowsAFailedScriptAndStartsNormally) {
    drop("UPDATE.SQL", "INSERT INTO NICHTDA (X) VALUES (1);\n");
    drop("UPDATE_user.sql", "UPDATE NICHTDA SET X = 1 WHERE PASSWORD 'geheim';\n");
    TDMhtrb dm;
    dm.DataModuleCreate();
    EXPECT_TRUE(dm.Auftraege().isOpen());
    ASSERT_EQ(env.messages.errors.size(), 2);
    const QString shown = env.messages.errors[0];
    EXPECT_TRUE(shown.startsWith("Datenbank-Update UPDATE.SQL fehlgeschlagen")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("NICHTDA")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("UPDATE.SQL_ERR")) << shown.toStdString();
    EXPECT_TRUE(env.messages.kept[0]);
    EXPECT_FALSE(shown.contains("gravelpit"));
    EXPECT_TRUE(env.messages.errors[1].contains("PASSWORD '***'")) << env.messages.errors[1].toStdString();
    EXPECT_FALSE(env.messages.errors[1].contains("geheim"));
}

// Between SET TERM ^ and SET TERM ;, the procedure body with its inner semicolons, and a colon
// inside a text literal, is sent as one statement. Executing the procedure then adds two orders.
TEST_F(UpdateScripts, SetTermProcedureBodyRunsAsOneStatement) {
    drop("UPDATE.SQL", "SET TERM ^ ;\n"
                       "CREATE PROCEDURE ZWEI_AUFTRAEGE AS\nBEGIN\n"
                       "  INSERT INTO AUFTRAEGE (MESSNR) VALUES ('P1');\n"
                       "  INSERT INTO AUFTRAEGE (MESSNR) VALUES ('P2: mit Doppelpunkt');\nEND^\n"
                       "SET TERM ; ^\n"
                       "EXECUTE PROCEDURE ZWEI_AUFTRAEGE;\n");
    const auto runs = RunUpdateScripts(config, env.params());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].ok) << runs[0].error.toStdString();
    EXPECT_EQ(orders(), 2);
    EXPECT_TRUE(archived("UPDATE.SQL"));
}

// Line and block comments before, inside and after statements, together with a trailing COMMIT,
// split or break nothing. The result matches the previous test: two orders and a plain archive.
TEST_F(UpdateScripts, CommentsAnywhereChangeNothing) {
    drop("UPDATE.SQL", "-- Prozedur fuer zwei Auftraege; von Hand\n"
                       "SET TERM ^ ;\n"
                       "/* Rumpf */ CREATE PROCEDURE ZWEI AS\nBEGIN\n"
                       "  INSERT INTO AUFTRAEGE (MESSNR) VALUES ('P1'); -- erster\n"
                       "  INSERT INTO AUFTRAEGE (MESSNR) VALUES ('P2');\nEND^\n"
                       "-- zurueck\nSET TERM ; ^\n"
                       "-- ausfuehren\nEXECUTE PROCEDURE ZWEI;\n-- fertig\nCOMMIT;\n-- Ende\n");
    const auto runs = RunUpdateScripts(config, env.params());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].ok) << runs[0].error.toStdString();
    EXPECT_EQ(orders(), 2);
    EXPECT_TRUE(archived("UPDATE.SQL"));
    EXPECT_FALSE(archived("UPDATE.SQL_ERR"));
}

// The empty UPDATE.SQL comes first and succeeds. UPDATE_1.sql, UPDATE_2.sql and UPDATE_3 (a name
// with no extension) follow in name order, giving four runs. UPDATE_3 fails and is archived as
// UPDATE_3_ERR, no script stays pending, and only UPDATE_2 adds an order.
TEST_F(UpdateScripts, FurtherScriptsRunInNameOrderUnderTheirOwnNames) {
    drop("UPDATE.SQL", "");
    drop("UPDATE_2.sql", "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('zwei');");
    drop("UPDATE_1.sql", "CREATE TABLE EXTRA (X INTEGER);");
    drop("UPDATE_3", "INSERT INTO NICHTDA (X) VALUES (1);");
    const auto runs = RunUpdateScripts(config, env.params());
    ASSERT_EQ(runs.size(), 4);
    EXPECT_TRUE(runs[0].ok); // an empty script counts as success
    EXPECT_TRUE(runs[1].file.endsWith("UPDATE_1.sql"));
    EXPECT_TRUE(runs[2].ok);
    for (const char* name : {"UPDATE.SQL", "UPDATE_1.sql", "UPDATE_2.sql", "UPDATE_3_ERR"})
        EXPECT_TRUE(archived(name)) << name;
    for (const char* name : {"UPDATE.SQL", "UPDATE_1.sql", "UPDATE_2.sql", "UPDATE_3"})
        EXPECT_FALSE(pending(name)) << name;
    EXPECT_EQ(orders(), 1);
}

// The second UPDATE.SQL replaces the copy archived by the first run. Both inserts run, so there
// are two orders.
TEST_F(UpdateScripts, SecondRunReplacesTheArchivedScript) {
    drop("UPDATE.SQL", "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('eins');");
    RunUpdateScripts(config, env.params());
    drop("UPDATE.SQL", "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('zwei');");
    RunUpdateScripts(config, env.params());
    QFile f(qz::JoinPath(config, "UPDATES/UPDATE.SQL"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("zwei"));
    EXPECT_EQ(orders(), 2);
}

// With nothing pending, the result is empty and no UPDATES folder is created.
TEST_F(UpdateScripts, NothingPendingCreatesNoFolder) {
    EXPECT_TRUE(RunUpdateScripts(config, env.params()).isEmpty());
    EXPECT_FALSE(QDir(qz::JoinPath(config, "UPDATES")).exists());
}

// The parameters name a database file that does not exist. The run fails with a non-empty error,
// and the script is still archived as _ERR.
TEST_F(UpdateScripts, UnreachableDatabaseCountsAsFailure) {
    drop("UPDATE.SQL", "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('x');");
    const auto runs = RunUpdateScripts(config, env.params(qz::JoinPath(config, "nicht-da.fdb")));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_FALSE(runs[0].ok);
    EXPECT_FALSE(runs[0].error.isEmpty());
    EXPECT_TRUE(archived("UPDATE.SQL_ERR"));
}

// Scripts as a technician writes them, with what isql would accept: each ends run (and archived
// as done) or refused before any statement ran (archived with _ERR), with a reason that says why.
TEST_F(UpdateScripts, ScriptsIsqlReadsDifferentlyAreRunOrRefusedWithAReason) {
    // Refused cases expect 0 orders even when a complete INSERT comes before the problem, as in
    // "another dialect". The whole script is therefore checked before its first statement runs.
    const struct {
        const char* name;
        const char* script;
        bool ok;
        int orders;        // after the run: refused scripts change nothing
        const char* error; // the start of the reason
    } cases[] = {
        {"unterminated comment",
         "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('A');\n/* bis hier\nINSERT INTO AUFTRAEGE (MESSNR) VALUES "
         "('B');\n",
         false, 0, "Kommentar \"/*\" ohne \"*/\" ab: /* bis hier"},
        {"unterminated text", "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('A);\n", false, 0,
         "Text ohne schließendes '"},
        {"dialect and names the connection uses",
         "SET SQL DIALECT 3;\nSET NAMES WIN1252;\nINSERT INTO AUFTRAEGE (MESSNR) VALUES ('A');\n", true, 1,
         ""},
        {"lower case, with comments", "set sql dialect 3; /* wie immer */\nset names win1252;\n", true, 0,
         ""},
        {"another dialect", "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('A');\nSET SQL DIALECT 1;\n", false, 0,
         "SET SQL DIALECT 1: Updates laufen im SQL-Dialekt 3"},
        {"another character set", "SET NAMES UTF8;\nINSERT INTO AUFTRAEGE (MESSNR) VALUES ('A');\n", false, 0,
         "SET NAMES UTF8: Updates laufen mit dem Zeichensatz WIN1252"},
    };
    // Each case starts with an empty AUFTRAEGE table and a new UPDATE.SQL. The script text is
    // converted from UTF-8 to Latin-1 bytes before it is written.
    for (const auto& c : cases) {
        Exec(conn, "DELETE FROM AUFTRAEGE");
        drop("UPDATE.SQL", QString::fromUtf8(c.script).toLatin1());
        const auto runs = RunUpdateScripts(config, env.params());
        ASSERT_EQ(runs.size(), 1) << c.name;
        EXPECT_EQ(runs[0].ok, c.ok) << c.name << ": " << runs[0].error.toStdString();
        const QString reason = QString::fromUtf8(c.error);
        EXPECT_TRUE(reason.isEmpty() ? runs[0].error.isEmpty() : runs[0].error.startsWith(reason))
            << c.name << ": " << runs[0].error.toStdString();
        EXPECT_EQ(orders(), c.orders) << c.name;
        EXPECT_EQ(archived("UPDATE.SQL"), c.ok) << c.name;
        EXPECT_EQ(archived("UPDATE.SQL_ERR"), !c.ok) << c.name;
        // Both possible archives are removed, so the next case's archive checks start from
        // nothing.
        QFile::remove(qz::JoinPath(config, "UPDATES/UPDATE.SQL"));
        QFile::remove(qz::JoinPath(config, "UPDATES/UPDATE.SQL_ERR"));
    }
}
