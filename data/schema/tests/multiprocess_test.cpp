#include "schema/tempdb.h"

#include <QProcess>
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
