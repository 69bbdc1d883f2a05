#include "schema/tempdb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace htrb;

// Three strand programs store records into one embedded database while an evaluation program
// reads it: all of them open the file at once through the shared engine configuration.
TEST(EmbeddedDatabase, ThreeWritersAndOneReaderAtOnce) {
    schema::TempDatabase db;
    constexpr int kRecords = 150;
    std::vector<std::unique_ptr<QProcess>> procs;
    auto start = [&](const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(HTRB_DB_WORKER, args);
        ASSERT_TRUE(p->waitForStarted());
        procs.push_back(std::move(p));
    };
    start({"read", db.path(), "2"});
    for (int key : {1, 2, 3})
        start({"insert", db.path(), QString::number(key), QString::number(kRecords)});
    for (auto& p : procs) {
        ASSERT_TRUE(p->waitForFinished(120000));
        const QString output = QString::fromUtf8(p->readAll()).trimmed();
        EXPECT_EQ(p->exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(output.startsWith("error")) << output.toStdString();
    }
    QProcess reader;
    reader.start(HTRB_DB_WORKER, {"read", db.path(), "0"});
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), QString::number(3 * kRecords));
}

// A program set up with another engine folder (another lock folder) would corrupt the database
// beside the others: it is refused before it opens the file, with the reason in German.
TEST(EmbeddedDatabase, AProcessWithAnotherEngineFolderIsRefused) {
    schema::TempDatabase db;
    if (!schema::TestServerPassword().isEmpty()) GTEST_SKIP() << "a server keeps its own locks";
    QTemporaryDir other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HTRB_FIREBIRD_DIR", other.filePath("engine"));
    QProcess writer;
    writer.setProcessEnvironment(env);
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.start(HTRB_DB_WORKER, {"insert", db.path(), "1", "5"});
    ASSERT_TRUE(writer.waitForFinished(120000));
    const QString output = QString::fromUtf8(writer.readAll()).trimmed();
    EXPECT_EQ(writer.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("Alle Programme einer Datenbank müssen dasselbe Verzeichnis verwenden"))
        << output.toStdString();
    // The processes set up alike go on working on it.
    QProcess same;
    same.start(HTRB_DB_WORKER, {"insert", db.path(), "2", "3"});
    ASSERT_TRUE(same.waitForFinished(120000));
    EXPECT_EQ(same.exitCode(), 0) << same.readAll().toStdString();
    QProcess reader;
    reader.start(HTRB_DB_WORKER, {"read", db.path(), "0"});
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), "3");
}
