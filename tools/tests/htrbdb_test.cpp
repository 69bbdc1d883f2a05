/*
 * Runs the built htrbdb binary as a child process and checks its backup and restore commands end
 * to end against a temporary database: a backup yields one .fbk.gz file, restoring onto an
 * existing database is refused without --replace, restoring under a new name succeeds, and usage
 * errors exit with 2.
 */
#include "schema/tempdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace htrb;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// htrbdb with the test database's password in its environment, as an operator's shell has it.
ToolRun htrbdb(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // htrbdb reads its password from ISC_PASSWORD, so without this it would fall back to its own
    // default.
    env.insert("ISC_PASSWORD", schema::TestParams({}).password);
    p.setProcessEnvironment(env);
    p.start(HTRBDB, args);
    // After three minutes without an exit, the default ToolRun (exit code -1, empty output) makes
    // the checks below fail.
    if (!p.waitForFinished(180000)) return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(Htrbdb, BackupAndRestoreSayWhatTheyDidAndFailWithAGermanMessage) {
    schema::TempDatabase db;
    QTemporaryDir dir;
    const QString folder = dir.filePath("sicherung");

    const ToolRun backup = htrbdb({"backup", db.path(), folder});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_TRUE(backup.out.contains("geprüft: 0 Aufträge, 0 Messdatensätze")) << backup.out.toStdString();
    const QStringList files = QDir(folder).entryList({"*.fbk.gz"});
    ASSERT_EQ(files.size(), 1);
    const QString file = QDir(folder).filePath(files[0]);

    // Without --replace, restoreCommand returns 1 and writes its message to stderr.
    const ToolRun refused = htrbdb({"restore", file, db.path()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("besteht schon; überschreiben nur mit --replace"))
        << refused.err.toStdString();

    const QString copy = schema::TestDatabaseName(dir.filePath("kopie.fdb"));
    const ToolRun restored = htrbdb({"restore", file, copy});
    EXPECT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    EXPECT_TRUE(restored.out.startsWith("Wiederhergestellt: " + copy)) << restored.out.toStdString();

    QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ReadOther);
    const ToolRun failed = htrbdb({"backup", db.path(), folder});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains("fehlgeschlagen")) << failed.err.toStdString();
    EXPECT_EQ(QDir(folder).entryList({"*.fbk.gz"}).size(), 1);

    // A missing DBPATH makes backupCommand return -1, so main falls through to the usage text and
    // exit code 2.
    EXPECT_EQ(htrbdb({"backup"}).exitCode, 2) << "usage";
    EXPECT_EQ(htrbdb({"--help"}).exitCode, 0);
}
