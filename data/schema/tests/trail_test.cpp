// The change trail in the database itself: what the order triggers write, who they name, and that
// the trail refuses to be changed. A change through plain SQL is made with the engine's own isql.
#include "schema/tempdb.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <htrbtest/db.h>

using namespace htrb;
using namespace htrb::schema;
using htrbtest::Exec;
using htrbtest::Rows;
using htrbtest::Scalar;

namespace {

struct Attached {
    TempDatabase db;
    fb::Connection c;
    Attached() { c.attach(db.params()); }
};

void nameSession(fb::Connection& c, const QString& user, const QString& station, const QString& program) {
    Exec(c, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'HTRB_BENUTZER', '%1'), "
                           "RDB$SET_CONTEXT('USER_SESSION', 'HTRB_STATION', '%2'), "
                           "RDB$SET_CONTEXT('USER_SESSION', 'HTRB_PROGRAMM', '%3') FROM RDB$DATABASE")
                .arg(user, station, program));
}

// The trail rows of one kind, each as "FELD|ALT|NEU|BENUTZER|STATION|PROGRAMM".
QStringList trail(fb::Connection& c, const QString& kind) {
    QStringList out;
    for (const QVariantList& row :
         Rows(c, "SELECT FELD, ALT, NEU, BENUTZER, STATION, PROGRAMM FROM PROTOKOLL "
                 "WHERE ART = '" +
                     kind + "' ORDER BY ID")) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << v.toString().trimmed();
        out << cells.join('|');
    }
    return out;
}

struct IsqlRun {
    int exitCode = -1;
    QString output;
};

// The engine's isql on the test database: a tool that names no user, station or program.
IsqlRun isql(const TempDatabase& db, const QString& script) {
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (binary.isEmpty()) return {-1, QStringLiteral("isql-fb not installed")};
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // FIREBIRD of the embedded engine
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    env.insert(QStringLiteral("ISC_PASSWORD"), db.params().password);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(binary, {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-ch"),
                     QStringLiteral("UTF8"), db.path()});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

} // namespace

TEST(ChangeTrail, EachChangedColumnIsRecordedWithOldAndNewValueAndWho) {
    Attached a;
    nameSession(a.c, "mueller", "PRUEF-03", "burndesk");
    Exec(a.c, "INSERT INTO AUFTRAEGE (MESSNR, TYP, T_JUNCTION, KOMMENTAR, DAUER_GESAMT_STD) "
              "VALUES ('M1', 'IGBT', 150, 'alt', 1000)");
    Exec(a.c, "UPDATE AUFTRAEGE SET TYP = 'MOSFET', T_JUNCTION = 175, KOMMENTAR = NULL, "
              "DAUER_GESAMT_STD = 1000, ANZAHLDATENSAETZE = 12, RESTLAUFZEIT = 3.5 WHERE MESSNR = 'M1'");
    // One row per changed column in the order of the table; the unchanged duration and the run counters
    // that move with every stored record are not recorded.
    const QStringList rows = trail(a.c, "GEAENDERT");
    ASSERT_EQ(rows.size(), 3) << rows.join('\n').toStdString();
    EXPECT_EQ(rows[0], "TYP|IGBT|MOSFET|mueller|PRUEF-03|burndesk");
    EXPECT_EQ(rows[1], "KOMMENTAR|alt||mueller|PRUEF-03|burndesk");
    EXPECT_TRUE(rows[2].startsWith("T_JUNCTION|150")) << rows[2].toStdString();
    EXPECT_TRUE(rows[2].section('|', 2, 2).startsWith("175")) << rows[2].toStdString();
    EXPECT_EQ(Scalar(a.c, "SELECT COUNT(*) FROM PROTOKOLL WHERE ART = 'GEAENDERT' AND MESSNR = 'M1' "
                          "AND ZEITPUNKT IS NOT NULL AND EINGETRAGEN IS NOT NULL"),
              3);
}

TEST(ChangeTrail, NewCopiedAndDeletedOrdersAreRecordedAndTheTrailOutlivesTheOrder) {
    Attached a;
    Exec(a.c, "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('M1')");
    {
        fb::Transaction tx(a.c);
        fb::Statement st(a.c);
        st.prepare(tx,
                   "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'HTRB_KOPIE_VON', 'M1') FROM RDB$DATABASE");
        st.execute(tx);
        fb::Statement insert(a.c);
        insert.prepare(tx, "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('M2')");
        insert.execute(tx);
        tx.commit();
    }
    Exec(a.c, "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('M3')"); // the copy's mark ended with its transaction
    const int64_t key = Scalar(a.c, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'M1'");
    Exec(a.c, "DELETE FROM AUFTRAEGE WHERE MESSNR = 'M1'");

    const QList<QVariantList> rows =
        Rows(a.c, "SELECT ART, MESSNR, ALT, NEU, AUFTRAGKEY FROM PROTOKOLL ORDER BY ID");
    const QStringList expected = {"NEU|M1||M1", "KOPIERT|M2|M1|M2", "NEU|M3||M3", "GELOESCHT|M1|M1|"};
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << rows[i][c].toString().trimmed();
        EXPECT_EQ(cells.join('|'), expected[i]);
    }
    EXPECT_EQ(rows.last()[4].toLongLong(), key);
    EXPECT_EQ(Scalar(a.c, QStringLiteral("SELECT COUNT(*) FROM PROTOKOLL WHERE AUFTRAGKEY = %1").arg(key)),
              2);
}

TEST(ChangeTrail, AChangeThroughPlainSqlIsRecordedAsMadeByAnUnknownTool) {
    Attached a;
    Exec(a.c, "INSERT INTO AUFTRAEGE (MESSNR, U_AUFDRUCK_POS) VALUES ('M1', 600)");
    const IsqlRun run =
        isql(a.db, "UPDATE AUFTRAEGE SET U_AUFDRUCK_POS = 650, BAUNR = 'B7' WHERE MESSNR = 'M1';\n"
                   "COMMIT;\n");
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QStringList rows = trail(a.c, "GEAENDERT");
    ASSERT_EQ(rows.size(), 2) << rows.join('\n').toStdString();
    EXPECT_EQ(rows[0], "BAUNR||B7|unbekannt|unbekannt|unbekannt");
    EXPECT_TRUE(rows[1].startsWith("U_AUFDRUCK_POS|600")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith("|unbekannt|unbekannt|unbekannt")) << rows[1].toStdString();
    EXPECT_EQ(Scalar(a.c, "SELECT COUNT(*) FROM PROTOKOLL WHERE ANMELDUNG = 'SYSDBA'"), 3);
}

// Neither the programs' connection nor isql, both logged in as SYSDBA, can change or remove a row.
TEST(ChangeTrail, TheTrailRefusesUpdateAndDeleteWhateverTheTool) {
    Attached a;
    Exec(a.c, "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('M1')");
    Exec(a.c, "DELETE FROM AUFTRAEGE");
    const QStringList statements = {"UPDATE PROTOKOLL SET BENUTZER = 'niemand'", "DELETE FROM PROTOKOLL",
                                    "DELETE FROM PROTOKOLL WHERE ART = 'GELOESCHT'"};
    for (const QString& sql : statements) {
        SCOPED_TRACE(sql.toStdString());
        try {
            Exec(a.c, sql);
            ADD_FAILURE() << "the statement went through";
        } catch (const fb::Error& e) {
            EXPECT_TRUE(e.serverText().contains("PROTOKOLL_UNVERAENDERLICH")) << e.serverText().toStdString();
        }
        const IsqlRun run = isql(a.db, sql + ";\nCOMMIT;\n");
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.output.contains("PROTOKOLL_UNVERAENDERLICH")) << run.output.toStdString();
    }
    EXPECT_EQ(trail(a.c, "NEU").size(), 1);
    EXPECT_EQ(trail(a.c, "GELOESCHT").size(), 1);
    EXPECT_EQ(Scalar(a.c, "SELECT COUNT(*) FROM PROTOKOLL WHERE BENUTZER = 'niemand'"), 0);
}

// What a program writes itself (a run command, a back-fill) gets the server's number and time; a time
// of its own (a command written after an outage) is kept beside the time of the insert.
TEST(ChangeTrail, ProgramRowsGetTheirOrderNumberFromTheKeyAndKeepAGivenTime) {
    Attached a;
    Exec(a.c, "INSERT INTO AUFTRAEGE (MESSNR, STRANG) VALUES ('M1', 'STRANG2')");
    const int64_t key = Scalar(a.c, "SELECT AUFTRAGKEY FROM AUFTRAEGE");
    Exec(a.c, QStringLiteral(
                  "INSERT INTO PROTOKOLL (ART, AUFTRAGKEY, FELD, ZEITPUNKT, BENUTZER, STATION, PROGRAMM) "
                  "VALUES ('BEFEHL', %1, 'Stopp', '2026-01-02 03:04:05', 'op', 'st', 'burnline')")
                  .arg(key));
    const QList<QVariantList> rows =
        Rows(a.c, "SELECT MESSNR, STRANG, CAST(ZEITPUNKT AS VARCHAR(30)), BENUTZER, ZEITPUNKT < EINGETRAGEN "
                  "FROM PROTOKOLL WHERE ART = 'BEFEHL'");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), "M1");
    EXPECT_EQ(rows[0][1].toString(), "STRANG2");
    EXPECT_TRUE(rows[0][2].toString().startsWith("2026-01-02 03:04:05"));
    EXPECT_EQ(rows[0][3].toString(), "op");
    EXPECT_TRUE(rows[0][4].toBool());
}
