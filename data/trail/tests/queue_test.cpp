#include "trail/outages.h"
#include "trail/queue.h"

#include "schema/tempdb.h"

#include <fb/session.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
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

namespace {

struct Recorder {
    QProcess process;
    Recorder(const Site& s, int count) {
        process.start(HTRB_TRAIL_RECORDER,
                      {s.spool, s.db.path(), s.db.params().password, QString::number(count)});
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(process.waitForReadyRead(int(std::chrono::milliseconds(kPatience).count())));
        EXPECT_EQ(process.readAll().trimmed(), "recorded");
    }
    void kill() {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
    }
    ~Recorder() {
        if (process.state() != QProcess::NotRunning) kill();
    }
};

} // namespace

// Two programs of one station name the same spool file: neither rewrites away the other's entries, a
// running program's entries are not taken by another, and those of ended programs are written once.
TEST(TrailQueue, ProgramsSharingASpoolFileKeepEachOthersEntries) {
    Site s;
    ASSERT_TRUE(s.takeAway());
    Recorder first(s, 3), second(s, 2);
    const QString secondsFile = s.spool + QStringLiteral(".%1").arg(second.process.processId());
    {
        // A third queue while both run: a file of its own, none of their entries.
        Queue q(s.spool, s.db.params(), std::chrono::milliseconds(50));
        EXPECT_EQ(q.pending(), 0);
        EXPECT_NE(q.spoolFile(), s.spool);
        EXPECT_NE(q.spoolFile(), secondsFile);
        q.record(MakeEntry(Kind::Command, "Weiter", "M1"));
        EXPECT_FALSE(q.waitWritten(std::chrono::milliseconds(200)));
    }                             // its entry stays in its file
    EXPECT_EQ(s.spoolLines(), 3); // the first recorder's file, untouched
    QFile secondSpool(secondsFile);
    ASSERT_TRUE(secondSpool.open(QIODevice::ReadOnly));
    EXPECT_EQ(secondSpool.readAll().count('\n'), 2);
    first.kill();
    second.kill();
    ASSERT_TRUE(s.bringBack());

    Queue next(s.spool, s.db.params(), std::chrono::milliseconds(50));
    EXPECT_EQ(next.pending(), 6);
    ASSERT_TRUE(next.waitWritten(kPatience));
    const QList<QVariantList> rows = s.commands("FELD, KENNUNG");
    ASSERT_EQ(rows.size(), 6) << "3 + 2 of the recorders, 1 of the third queue";
    QSet<QString> ids;
    for (const QVariantList& r : rows)
        ids.insert(r[1].toString());
    EXPECT_EQ(ids.size(), 6);
    // No spool file is left, only the lock of the queue still running.
    const QStringList left = QDir(QFileInfo(s.spool).absolutePath()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{QFileInfo(next.spoolFile()).fileName() + ".lock"})
        << left.join(' ').toStdString();
}

// Two queues of one process (two threads writing) on one spool file: every entry of both is written once.
TEST(TrailQueue, TwoQueuesOnOneSpoolFileLoseNoEntry) {
    Site s;
    ASSERT_TRUE(s.takeAway());
    {
        Queue a(s.spool, s.db.params(), std::chrono::milliseconds(50));
        Queue b(s.spool, s.db.params(), std::chrono::milliseconds(50));
        EXPECT_NE(a.spoolFile(), b.spoolFile());
        std::thread other([&] {
            for (int i = 0; i < 20; ++i)
                b.record(MakeEntry(Kind::Command, QStringLiteral("B %1").arg(i), "M1"));
        });
        for (int i = 0; i < 20; ++i)
            a.record(MakeEntry(Kind::Command, QStringLiteral("A %1").arg(i), "M1"));
        other.join();
        ASSERT_TRUE(s.bringBack());
        ASSERT_TRUE(a.waitWritten(kPatience));
        ASSERT_TRUE(b.waitWritten(kPatience));
    }
    EXPECT_EQ(s.commands("FELD").size(), 40);
}

// The link and the database going away and coming back: an entry each with the time it happened, also
// those made while the database was away; a first "up" and a repeated state are no entries.
TEST(TrailQueue, OutagesAreRecordedWithTheirOwnTimes) {
    Site s;
    Queue q(s.spool, s.db.params(), std::chrono::milliseconds(50));
    OutageRecorder outages(q, "STRANG1", [] { return QStringLiteral("M1"); });
    outages.linkChanged(true);     // the program's start: nothing was away
    outages.databaseChanged(true); // the same
    ASSERT_TRUE(s.takeAway());
    outages.databaseChanged(false);
    outages.linkChanged(false);
    outages.linkChanged(false); // still away
    outages.linkChanged(true);
    EXPECT_EQ(q.pending(), 3);
    ASSERT_TRUE(s.bringBack());
    outages.databaseChanged(true);
    ASSERT_TRUE(q.waitWritten(kPatience));
    fb::Connection c;
    c.attach(s.db.params());
    const QList<QVariantList> rows =
        Rows(c, "SELECT FELD, BESCHREIBUNG, AUFTRAGKEY, STRANG, ZEITPUNKT < EINGETRAGEN FROM PROTOKOLL "
                "WHERE ART = 'AUSFALL' ORDER BY ZEITPUNKT, ID");
    const struct {
        const QString& what;
        const QString& when;
        bool heldBack; // written after the outage with the time it happened
    } expected[] = {{Outage::Database, Outage::Begins, true},
                    {Outage::Link, Outage::Begins, true},
                    {Outage::Link, Outage::Ends, true},
                    {Outage::Database, Outage::Ends, false}};
    ASSERT_EQ(rows.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i][0].toString(), expected[i].what) << i;
        EXPECT_EQ(rows[i][1].toString(), expected[i].when) << i;
        EXPECT_EQ(rows[i][2].toInt(), s.orderKey) << i;
        EXPECT_EQ(rows[i][3].toString(), "STRANG1") << i;
        if (expected[i].heldBack) {
            EXPECT_TRUE(rows[i][4].toBool()) << i;
        }
    }
}
