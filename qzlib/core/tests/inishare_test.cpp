// Several programs of one station write the one configuration file at once.
#include <htrbtest/site.h>
#include <qzlib/cp1252.h>
#include <qzlib/fil.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace qz;
using htrbtest::TestSite;

namespace {

QString configDir(const TestSite& site) {
    return site.path("Config");
}

std::unique_ptr<QProcess> startWorker(const TestSite& site, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(INI_WORKER, QStringList{configDir(site)} + args);
    EXPECT_TRUE(p->waitForStarted());
    return p;
}

void finish(QProcess& p) {
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// The file as the next program to start would read it.
MemIni onDisk(const TestSite& site) {
    MemIni m;
    m.loadText(fromCp1252(site.iniBytes()));
    return m;
}

// Keys prefix0 … prefix<count-1> of [SHARED] that are missing or hold another value than "v<i>".
QStringList wrongKeys(const MemIni& m, const QString& prefix, int count) {
    QStringList wrong;
    for (int i = 0; i < count; ++i)
        if (m.value("SHARED", prefix + QString::number(i)) != "v" + QString::number(i))
            wrong << prefix + QString::number(i);
    return wrong;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(SharedConfiguration, ProgramsWritingAtOnceLoseNoKey) {
    TestSite site;
    ASSERT_TRUE(site.start().ok);
    constexpr int kEach = 150;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (const char* prefix : {"A", "B", "C"})
        workers.push_back(startWorker(site, {"write", prefix, QString::number(kEach)}));
    // This program writes meanwhile too, from its own copy of the file.
    for (int i = 0; i < kEach; ++i)
        IniWriteString("Shared", "T" + QString::number(i), "v" + QString::number(i));
    for (auto& w : workers)
        finish(*w);
    const MemIni m = onDisk(site);
    for (const char* prefix : {"A", "B", "C", "T"})
        EXPECT_EQ(wrongKeys(m, prefix, kEach), QStringList()) << prefix;
    EXPECT_EQ(m.value("PROGRAMM", "Hintdauer"), "5000") << "the start-up's keys stay";
}

TEST(SharedConfiguration, UpdateAppliedByAnotherProgramIsNotRevertedByThisProgramsWrite) {
    TestSite site;
    site.writeIni("[ANLAGE]\r\nSollwert=100\r\nAlt=1\r\n");
    ASSERT_TRUE(site.start().ok);
    EXPECT_EQ(IniReadString("ANLAGE", "Sollwert", ""), "100");

    writeFile(site.path("Config/UPDATE.INI"), "[ANLAGE]\r\nSollwert=250\r\nDEL_KEY ANLAGE,Alt\r\n");
    auto other = startWorker(site, {"read", "ANLAGE", "Sollwert"});
    finish(*other);
    EXPECT_EQ(other->readAllStandardOutput().trimmed(), "250");
    EXPECT_FALSE(QFile::exists(site.path("Config/UPDATE.INI")));

    IniWriteString("Fenster", "Links", "12");
    const MemIni m = onDisk(site);
    EXPECT_EQ(m.value("ANLAGE", "Sollwert"), "250");
    EXPECT_FALSE(m.hasKey("ANLAGE", "Alt"));
    EXPECT_EQ(m.value("FENSTER", "Links"), "12");
    EXPECT_EQ(IniReadString("ANLAGE", "Sollwert", ""), "250") << "this program reads the updated value";
}

// A change another program made within the file system's timestamp resolution, of the same size:
// this program's copy still holds the old value, and its write-back of a default must not replace
// the newer value.
TEST(SharedConfiguration, WriteBackOfADefaultNeverReplacesANewerValue) {
    TestSite site;
    site.writeIni("[ANLAGE]\r\nZaehler=abc\r\n");
    ASSERT_TRUE(site.start().ok);
    EXPECT_EQ(IniReadString("ANLAGE", "Zaehler", ""), "abc");

    const QString ini = site.path("Config/KALMERON.INI");
    const QDateTime modified = QFileInfo(ini).lastModified();
    QByteArray bytes = site.iniBytes();
    bytes.replace("Zaehler=abc", "Zaehler=123");
    {
        QFile f(ini); // rewritten in place: same file, same size
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(bytes);
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    IniReadInteger("ANLAGE", "Zaehler", 7); // "abc" in this program's copy: repaired to the default
    EXPECT_EQ(onDisk(site).value("ANLAGE", "Zaehler"), "123");
    EXPECT_EQ(IniReadInteger("ANLAGE", "Zaehler", 7), 123);
}

// kill -9 of a program in the middle of its writes: the file is whole, holds every write the program
// finished, and the lock it held does not stop the next writer.
TEST(SharedConfiguration, ProgramKilledWhileWritingLeavesAWholeFileAndNoLock) {
    TestSite site;
    ASSERT_TRUE(site.start().ok);
    for (int round = 0; round < 3; ++round) {
        const QString prefix = "K" + QString::number(round) + "_";
        auto w = startWorker(site, {"loop", prefix});
        qint64 done = -1;
        QByteArray out;
        while (done < 40 + 15 * round && w->waitForReadyRead(30000)) {
            out += w->readAllStandardOutput();
            const QList<QByteArray> lines = out.trimmed().split('\n');
            done = lines.last().toLongLong();
        }
        w->kill();
        ASSERT_TRUE(w->waitForFinished(30000));

        const QByteArray bytes = site.iniBytes();
        EXPECT_TRUE(bytes.endsWith("\r\n\r\n")) << "the file ends with a whole line";
        const MemIni m = onDisk(site);
        EXPECT_EQ(wrongKeys(m, prefix, int(done) + 1), QStringList()) << "written before the kill";

        IniWriteString("Nachher", prefix, "da");
        EXPECT_EQ(onDisk(site).value("NACHHER", prefix), "da") << "the next write lands";
        EXPECT_EQ(onDisk(site).value("PROGRAMM", "Hintdauer"), "5000");
    }
}
