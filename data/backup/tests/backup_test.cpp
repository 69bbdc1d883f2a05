/*
 * Tests making, verifying, restoring and pruning backups against temporary Firebird databases.
 * Fixture gives each test a fresh database and a temporary folder. Orders are added by SQL, and
 * measurement records are stored through the separate HTRB_DB_WORKER executable, which can keep
 * storing while a backup runs. truncatingGbak swaps in a gbak that cuts each backup it writes in
 * half. The fixed kNow makes backup file names predictable, and the tests check names, folder
 * permissions, leftover files, the failure note, restore refusal, retention and count comparison.
 */
#include "backup/backup.h"

#include "htrbtest/db.h"
#include "schema/tempdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <vector>

using namespace htrb;
using htrbtest::Exec;
using htrbtest::Scalar;

namespace {

// The backup file names are built from this moment, as "-20260314-020005".
const QDateTime kNow(QDate(2026, 3, 14), QTime(2, 0, 5));

void addOrders(fb::Connection& c, int count) {
    for (int i = 1; i <= count; ++i)
        Exec(c, QStringLiteral("INSERT INTO AUFTRAEGE (MESSNR) VALUES ('M%1')").arg(i));
}

// Stores `records` records of order `key` through the strands' worker process; true when it did.
bool storeRecords(const QString& database, int key, int records) {
    QProcess p;
    p.start(HTRB_DB_WORKER, {"insert", database, QString::number(key), QString::number(records)});
    // False when the worker runs past 120 s or exits with a non-zero code.
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

QStringList backupsIn(const QString& folder) {
    // Matches compressed backups only, so work files and the failure note are not counted.
    return QDir(folder).entryList({"*.fbk.gz"}, QDir::Files);
}

// Everything in the folder except the failure note, hidden work folders included.
QStringList leftoversIn(const QString& folder) {
    // Hidden is needed so that dot-prefixed work folders left by a backup still show up.
    QStringList all = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // After a failure the note is expected, so only unexpected files remain in the list.
    all.removeAll(backup::kFailureNote);
    return all;
}

// gbak that leaves half of every backup it writes, as a full disk or a dying process would.
QString truncatingGbak(const QString& dir) {
    const QString path = QDir(dir).filePath("gbak-truncating");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Runs the real gbak with the same arguments and passes its failure on. For a backup run (-b)
    // it then cuts the fourth argument, the output file, to half its size.
    f.write("#!/bin/sh\n"
            "gbak \"$@\" || exit $?\n"
            "if [ \"$1\" = -b ]; then truncate -s 50% \"$4\"; fi\n");
    f.close();
    // Must be executable by the owner to stand in for gbak.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

struct Fixture {
    schema::TempDatabase db;
    QTemporaryDir dir;
    // The backup folder does not exist until MakeBackup creates it or a test does.
    QString folder() const { return dir.filePath("sicherung"); }
    fb::ConnectParams localTarget(const QString& name) const {
        // Parameters for a new database file inside the temporary folder, so restored databases
        // land there.
        return schema::TestParams(schema::TestDatabaseName(dir.filePath(name)));
    }
};

} // namespace

// Three strands store while the backup runs: everything stored before it began is in the copy, the
// live database loses nothing, and the file holds exactly what its verification found.
TEST(Backup, DuringLiveStorageByThreeStrandsKeepsEverythingStoredBefore) {
    Fixture f;
    fb::Connection c;
    c.attach(f.db.params());
    addOrders(c, 3);
    // 600 records per strand, 1800 in all.
    constexpr int kLive = 600;
    std::vector<std::unique_ptr<QProcess>> strands;
    // Each strand stores records for its own order key, 1 to 3, in parallel.
    for (int key : {1, 2, 3}) {
        strands.push_back(std::make_unique<QProcess>());
        strands.back()->start(HTRB_DB_WORKER,
                              {"insert", f.db.path(), QString::number(key), QString::number(kLive)});
        ASSERT_TRUE(strands.back()->waitForStarted());
    }
    // Let every strand have stored something of its own first.
    while (Scalar(c, "SELECT COUNT(*) FROM MESSDATEN") < 60)
        QThread::msleep(20);
    // Taken before the backup starts, so these counts are the lower bound each order must reach in
    // the copy.
    const backup::Counts before = backup::CountDatabase(c);

    // Runs while the strands are still storing.
    const backup::BackupResult r = backup::MakeBackup(f.db.params(), f.folder(), kNow);
    for (auto& s : strands) {
        ASSERT_TRUE(s->waitForFinished(180000));
        EXPECT_EQ(s->exitCode(), 0) << s->readAll().toStdString();
    }
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // The name comes from the database's stem and kNow.
    EXPECT_EQ(QFileInfo(r.file).fileName(), "HTRB_519-20260314-020005.fbk.gz");
    // No temporary file or work folder is left beside the finished backup.
    EXPECT_EQ(leftoversIn(f.folder()), QStringList{"HTRB_519-20260314-020005.fbk.gz"});
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM MESSDATEN"), 3 * kLive);
    // Printed rather than checked because how many records the copy catches depends on timing.
    std::cout << "records in the backup: " << r.copy.totalRecords() << " of " << 3 * kLive << "\n";

    // Restored into a new file, so replace is false.
    const backup::RestoreResult restored = backup::RestoreBackup(r.file, f.localTarget("copy.fdb"), false);
    ASSERT_TRUE(restored.ok) << restored.message.toStdString();
    EXPECT_EQ(restored.restored.orders, 3);
    // The restored counts per order must equal what the backup's own verification recorded.
    EXPECT_EQ(restored.restored.records, r.copy.records);
    for (const auto& [key, count] : before.records)
        EXPECT_GE(restored.restored.records.at(key), count) << "order " << key;
    EXPECT_TRUE(restored.message.contains("3 Aufträge")) << restored.message.toStdString();
}

// Nothing that looks like a good backup survives a broken one, and the folder says it failed.
TEST(Backup, ATruncatedBackupFailsVerificationAndLeavesNoBackup) {
    Fixture f;
    fb::Connection c;
    c.attach(f.db.params());
    addOrders(c, 2);
    // Order 1 gets 200 records before the broken backup runs.
    ASSERT_TRUE(storeRecords(f.db.path(), 1, 200));
    backup::Tools tools;
    tools.gbak = truncatingGbak(f.dir.path());
    const backup::BackupResult r = backup::MakeBackup(f.db.params(), f.folder(), kNow, tools);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.file.isEmpty());
    EXPECT_TRUE(r.message.startsWith("Sicherung von")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("fehlgeschlagen")) << r.message.toStdString();
    // Neither the half-written file nor a work folder remains; only the note is left.
    EXPECT_EQ(leftoversIn(f.folder()), QStringList{});
    const backup::FolderState state = backup::ReadFolderState(f.folder());
    EXPECT_FALSE(state.lastGood.isValid());
    // The note is stamped with the backup's time and carries the same message.
    EXPECT_EQ(state.lastFailure, kNow);
    EXPECT_EQ(state.failure, r.message);

    // The next good backup clears the note.
    const backup::BackupResult good = backup::MakeBackup(f.db.params(), f.folder(), kNow.addSecs(60));
    ASSERT_TRUE(good.ok) << good.message.toStdString();
    // All 200 records are in the copy because nothing is storing concurrently.
    EXPECT_EQ(good.copy.totalRecords(), 200);
    EXPECT_FALSE(backup::ReadFolderState(f.folder()).lastFailure.isValid());
}

// A damaged backup file is refused by the restore, which leaves no database behind.
TEST(Backup, ATruncatedOrAlteredFileFailsTheRestore) {
    Fixture f;
    fb::Connection c;
    c.attach(f.db.params());
    addOrders(c, 1);
    ASSERT_TRUE(storeRecords(f.db.path(), 1, 300));
    const backup::BackupResult r = backup::MakeBackup(f.db.params(), f.folder(), kNow);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    QFile file(r.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();

    QByteArray altered = good;
    // XOR flips several bits of the middle byte while keeping the size, which makes a damage that
    // truncation alone would not show.
    altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 0x5a);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"truncated", good.left(good.size() * 2 / 3)}, {"altered", altered}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const QString damaged = f.dir.filePath(QString("damaged-%1.fbk.gz").arg(k.name));
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(k.bytes);
        out.close();
        const QString target = QString("restored-%1.fdb").arg(k.name);
        const backup::RestoreResult res = backup::RestoreBackup(damaged, f.localTarget(target), false);
        EXPECT_FALSE(res.ok);
        EXPECT_TRUE(res.message.contains("beschädigt")) << res.message.toStdString();
        // A refused restore must not leave a partial target file.
        EXPECT_FALSE(QFileInfo::exists(f.dir.filePath(target)));
    }
}

// An existing database is overwritten only when asked to.
TEST(Backup, RestoreRefusesToOverwriteWithoutReplace) {
    Fixture f;
    fb::Connection c;
    c.attach(f.db.params());
    addOrders(c, 4);
    const backup::BackupResult r = backup::MakeBackup(f.db.params(), f.folder(), kNow);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    addOrders(c, 1); // the live database moves on: 5 orders
    c.detach();

    // An existing database with replace false is refused, and the message points to the --replace
    // option.
    const backup::RestoreResult refused = backup::RestoreBackup(r.file, f.db.params(), false);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message.contains("--replace")) << refused.message.toStdString();
    c.attach(f.db.params());
    // Still 5 orders, so the refused restore changed nothing.
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM AUFTRAEGE"), 5);
    c.detach();

    // With replace the backup's state comes back: 4 orders, not the live 5.
    const backup::RestoreResult replaced = backup::RestoreBackup(r.file, f.db.params(), true);
    ASSERT_TRUE(replaced.ok) << replaced.message.toStdString();
    EXPECT_EQ(replaced.restored.orders, 4);
    c.attach(f.db.params());
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM AUFTRAEGE"), 4);
}

TEST(Backup, AFolderOthersMayReadIsRefused) {
    // A folder with read and search rights for others must be refused before any backup is
    // written.
    Fixture f;
    ASSERT_TRUE(QDir().mkpath(f.folder()));
    // Full rights for the owner, read and search for others.
    QFile::setPermissions(f.folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    const backup::BackupResult r = backup::MakeBackup(f.db.params(), f.folder(), kNow);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("für alle Benutzer lesbar")) << r.message.toStdString();
    EXPECT_EQ(backupsIn(f.folder()), QStringList{});
}

TEST(Backup, ANewFolderKeepsOthersOut) {
    Fixture f;
    // MakeBackup creates the missing folder itself.
    const backup::BackupResult r = backup::MakeBackup(f.db.params(), f.folder(), kNow);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const auto others = QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Neither the created folder nor the backup file grants anything to others.
    EXPECT_FALSE(QFileInfo(f.folder()).permissions() & others);
    EXPECT_FALSE(QFileInfo(r.file).permissions() & others);
}

// Only this tool's own files of this database older than the kept days go.
TEST(Backup, RetentionDeletesOnlyItsOwnOldFiles) {
    // The files stay empty; retention is decided from their names.
    QTemporaryDir dir;
    const QStringList files = {
        "HTRB_519-20260220-020000.fbk.gz", // own, 22 days old: goes
        "HTRB_519-20260228-015959.fbk.gz", // own, just over 14 days: goes
        "HTRB_519-20260228-020100.fbk.gz", // own, just under 14 days: stays
        "HTRB_519-20260313-020000.fbk.gz", // own, yesterday: stays
        "OTHER-20260101-020000.fbk.gz",    // another database's: stays
        "HTRB_519-handmade.fbk.gz",        // no time stamp: stays
        "HTRB_519-20260101-020000.fbk",    // not compressed, not ours: stays
        "notes.txt",
    };
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Keeping 14 days from kNow (2026-03-14 02:00:05) puts the limit at 2026-02-28 02:00:05, so
    // 01:59:59 goes and 02:01:00 stays. The stem HTRB_519 comes from the database path.
    const QStringList deleted = backup::ApplyRetention(dir.path(), "/data/HTRB_519.fdb", 14, kNow);
    EXPECT_EQ(deleted, (QStringList{"HTRB_519-20260220-020000.fbk.gz", "HTRB_519-20260228-015959.fbk.gz"}));
    QStringList kept = files;
    for (const QString& d : deleted)
        kept.removeAll(d);
    kept.sort();
    // Everything not deleted is still there, compared in name order.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), kept);
}

TEST(Backup, CompareCountsNamesEveryOrderOutsideTheBackupsMoment) {
    // Each Counts holds the number of orders and the records per order key.
    backup::Counts before{2, {{1, 10}, {2, 5}}};
    backup::Counts after{3, {{1, 20}, {2, 5}, {3, 4}}};
    const struct {
        const char* name;
        backup::Counts copy;
        int problems;
    } cases[] = {
        {"as before", before, 0},
        {"as after", after, 0},
        {"in between", {2, {{1, 15}, {2, 5}, {3, 1}}}, 0},
        {"a record lost", {2, {{1, 9}, {2, 5}}}, 1},
        {"an order's records lost", {2, {{1, 12}}}, 1},
        {"an order lost", {1, {{1, 12}, {2, 5}}}, 1},
        {"more than there ever were", {4, {{1, 21}, {2, 6}, {3, 4}}}, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // One problem for each value outside its range from before to after: in the last case, 4
        // orders against 3, 21 records against 20 and 6 against 5 make 3.
        EXPECT_EQ(backup::CompareCounts(k.copy, before, after).size(), k.problems);
    }
}

TEST(Backup, FileNamesCarryDatabaseAndTimeStamp) {
    EXPECT_EQ(backup::BackupFileName("/var/lib/htrb/HTRB_519.fdb", kNow), "HTRB_519-20260314-020005.fbk.gz");
    // From a "host/port:path" database only the file's base name is kept, and inner dots stay
    // ("lab.v2").
    EXPECT_EQ(backup::BackupFileName("127.0.0.1/3051:/srv/db/lab.v2.fdb", kNow),
              "lab.v2-20260314-020005.fbk.gz");
    QString stem;
    EXPECT_EQ(backup::BackupFileTime("lab.v2-20260314-020005.fbk.gz", &stem), kNow);
    EXPECT_EQ(stem, "lab.v2");
    // Month 13, day 99 is no date, so the time is invalid; a name without ".gz" is rejected too.
    EXPECT_FALSE(backup::BackupFileTime("lab-20261399-020005.fbk.gz").isValid());
    EXPECT_FALSE(backup::BackupFileTime("lab-20260314-020005.fbk").isValid());
}
