#include "trail/queue.h"

#include "schema/tempdb.h"

#include <fb/session.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <htrbtest/db.h>
#include <signal.h>

using namespace htrb;
using namespace htrb::trail;
using htrbtest::Exec;
using htrbtest::Rows;
using htrbtest::Scalar;

namespace {

constexpr std::chrono::seconds kPatience(60); // a bound for waiting, not a time that is checked

struct Site {
    schema::TempDatabase db;
    QTemporaryDir spoolDir;
    QString spool = spoolDir.filePath("protokoll.spool");
    int orderKey = 0;
    Site() {
        fb::Connection c;
        c.attach(db.params());
        Exec(c, "INSERT INTO AUFTRAEGE (MESSNR, STRANG) VALUES ('M1', 'STRANG1')");
        orderKey = int(Scalar(c, "SELECT AUFTRAGKEY FROM AUFTRAEGE"));
    }
    // The database file out of reach and back: the engine finds no database while it is away.
    QString file() const { return db.path().section(':', -1); }
    bool takeAway() const { return QFile::rename(file(), file() + ".away"); }
    bool bringBack() const { return QFile::rename(file() + ".away", file()); }
    QList<QVariantList> commands(const QString& columns) const {
        fb::Connection c;
        c.attach(db.params());
        return Rows(c, "SELECT " + columns + " FROM PROTOKOLL WHERE ART = 'BEFEHL' ORDER BY ID");
    }
    int spoolLines() const {
        QFile f(spool);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return int(f.readAll().count('\n'));
    }
};

} // namespace

TEST(TrailQueue, EntriesReachTheDatabaseWithTheirOrderAndWhoAndLeaveTheSpool) {
    Site s;
    Entry byNumber = MakeEntry(Kind::Command, "Laden und Starten", "M1");
    byNumber.strand = "STRANG1";
    Entry byKey = MakeEntry(Kind::Backfill, "F12-3.txt", {}, s.orderKey);
    byKey.description = "5 Datensätze übernommen, 1 abgewiesen";
    {
        Queue q(s.spool, s.db.params(), std::chrono::milliseconds(50));
        q.record(byNumber);
        q.record(byKey);
        q.record(byNumber); // the same entry again (a spool written twice): one row
        ASSERT_TRUE(q.waitWritten(kPatience));
    }
    EXPECT_FALSE(QFile::exists(s.spool));
    fb::Connection c;
    c.attach(s.db.params());
    const QList<QVariantList> rows = Rows(
        c, "SELECT ART, AUFTRAGKEY, MESSNR, STRANG, FELD, BESCHREIBUNG, BENUTZER, PROGRAMM FROM PROTOKOLL "
           "WHERE ART IN ('BEFEHL', 'NACHTRAG') ORDER BY ID");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toString(), "BEFEHL");
    EXPECT_EQ(rows[0][1].toInt(), s.orderKey); // found by its test number
    EXPECT_EQ(rows[0][4].toString(), "Laden und Starten");
    EXPECT_EQ(rows[1][0].toString(), "NACHTRAG");
    EXPECT_EQ(rows[1][2].toString(), "M1"); // found by its key
    EXPECT_EQ(rows[1][3].toString(), "STRANG1");
    EXPECT_EQ(rows[1][5].toString(), QString::fromUtf8("5 Datensätze übernommen, 1 abgewiesen"));
    EXPECT_EQ(rows[1][6].toString(), fb::ProcessIdentity().user);
    EXPECT_EQ(rows[1][7].toString(), fb::ProcessIdentity().program);
}

// While the database is away the entries wait in the spool; when it is back they are written with the
// time they happened, not the time of the later write.
TEST(TrailQueue, EntriesRecordedDuringAnOutageAreWrittenWhenTheDatabaseIsBack) {
    Site s;
    ASSERT_TRUE(s.takeAway());
    Entry stop = MakeEntry(Kind::Command, "Stopp", "M1");
    stop.time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    Queue q(s.spool, s.db.params(), std::chrono::milliseconds(50));
    EXPECT_TRUE(q.record(stop));
    EXPECT_TRUE(q.record(MakeEntry(Kind::Command, "Weiter", "M1")));
    EXPECT_EQ(s.spoolLines(), 2);
    EXPECT_FALSE(q.waitWritten(std::chrono::milliseconds(300)));
    EXPECT_EQ(q.pending(), 2);
    ASSERT_TRUE(s.bringBack());
    ASSERT_TRUE(q.waitWritten(kPatience));
    EXPECT_FALSE(QFile::exists(s.spool));
    const QList<QVariantList> rows =
        s.commands("FELD, CAST(ZEITPUNKT AS VARCHAR(24)), ZEITPUNKT < EINGETRAGEN");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toString(), "Stopp");
    EXPECT_TRUE(rows[0][1].toString().startsWith("2026-03-04 05:06:07"))
        << rows[0][1].toString().toStdString();
    EXPECT_EQ(rows[1][0].toString(), "Weiter");
    EXPECT_TRUE(rows[1][2].toBool());
}

// A program killed with entries it could not write leaves them in its spool; the next one writes them.
TEST(TrailQueue, EntriesOfAKilledProgramAreWrittenByTheNextOne) {
    Site s;
    ASSERT_TRUE(s.takeAway());
    QProcess recorder;
    recorder.start(HTRB_TRAIL_RECORDER, {s.spool, s.db.path(), s.db.params().password, "3"});
    ASSERT_TRUE(recorder.waitForStarted());
    ASSERT_TRUE(recorder.waitForReadyRead(int(std::chrono::milliseconds(kPatience).count())));
    EXPECT_EQ(recorder.readAll().trimmed(), "recorded");
    ::kill(pid_t(recorder.processId()), SIGKILL);
    recorder.waitForFinished();
    EXPECT_EQ(s.spoolLines(), 3);
    ASSERT_TRUE(s.bringBack());

    Queue next(s.spool, s.db.params(), std::chrono::milliseconds(50));
    EXPECT_EQ(next.pending(), 3);
    ASSERT_TRUE(next.waitWritten(kPatience));
    const QList<QVariantList> rows = s.commands("FELD, PROGRAMM");
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i][0].toString(), QStringLiteral("Stopp %1").arg(i + 1));
        EXPECT_EQ(rows[i][1].toString(), "htrb_trail_recorder"); // who recorded it, not who wrote it
    }
}

TEST(TrailQueue, ASpoolLineCutByAKillIsSkippedAndTheOthersAreRead) {
    const Entry e = MakeEntry(Kind::Command, "HV-Modus ein", "M7", 7);
    Entry back;
    ASSERT_TRUE(ParseSpoolLine(SpoolLine(e), back));
    EXPECT_EQ(back.id, e.id);
    EXPECT_EQ(back.what, e.what);
    EXPECT_EQ(back.orderKey, 7);
    EXPECT_EQ(back.time, e.time);
    const QByteArray line = SpoolLine(e);
    EXPECT_FALSE(ParseSpoolLine(line.left(line.size() / 2), back));
    EXPECT_FALSE(ParseSpoolLine("{}", back));
}
