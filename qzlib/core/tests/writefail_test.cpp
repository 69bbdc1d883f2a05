// Files written while the disk refuses: the old file stays whole and the program goes on.
#include <htrbtest/messages.h>
#include <htrbtest/site.h>
#include <qzlib/fil.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <qzlib/log.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace qz;
using htrbtest::TestSite;

namespace {

// The two ways a write is refused, each test running once per kind.
enum class Refusal {
    FileSizeLimit, // RLIMIT_FSIZE: every write beyond a few bytes fails (EFBIG)
    FullDisk,      // a tiny tmpfs filled to the last block (ENOSPC); needs the right to mount
};

// Gives each parameterized test instance a readable name.
std::string refusalName(const testing::TestParamInfo<Refusal>& info) {
    return info.param == Refusal::FileSizeLimit ? "FileSizeLimit" : "FullDisk";
}

// A folder whose writes fail between begin() and end().
class RefusingFolder {
public:
    // For FullDisk, a 32 KiB tmpfs is mounted over the folder; without mount rights mounted_ stays
    // false and usable() makes the test skip.
    RefusingFolder(Refusal kind, QString folder) : kind_(kind), folder_(std::move(folder)) {
        QDir().mkpath(folder_);
        if (kind_ == Refusal::FullDisk)
            mounted_ = ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0, "size=32k") == 0;
    }
    // Lifts any refusal still active, then detaches the mount even if files in it are still open.
    ~RefusingFolder() {
        end();
        if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;

    bool usable() const { return kind_ != Refusal::FullDisk || mounted_; }

    // SIGXFSZ is ignored so that a write beyond the limit fails with EFBIG instead of killing the
    // test process; the old limit is saved for end().
    void begin() {
        if (kind_ == Refusal::FileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            rlimit tiny = saved_;
            // 16 bytes: the old content written before begin() is longer, so rewriting it fails.
            tiny.rlim_cur = 16;
            limited_ = ::setrlimit(RLIMIT_FSIZE, &tiny) == 0;
            return;
        }
        const QByteArray filler = QFile::encodeName(folder_ + "/filler");
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const QByteArray block(4096, 'x');
        // Whole 4 KiB blocks are written until one no longer fits.
        while (fd >= 0 && ::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        for (int n = 1; fd >= 0 && n > 0;) // the last part-block
            n = int(::write(fd, block.constData(), 1));
        if (fd >= 0) ::close(fd);
    }
    // Restores the saved file size limit or deletes the filler so the folder takes writes again;
    // calling it twice does no harm, as the destructor relies on.
    void end() {
        if (limited_) ::setrlimit(RLIMIT_FSIZE, &saved_);
        limited_ = false;
        if (kind_ == Refusal::FullDisk) QFile::remove(folder_ + "/filler");
    }

private:
    Refusal kind_;
    QString folder_;
    bool mounted_ = false, limited_ = false;
    rlimit saved_{};
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Names in the folder other than the filler and the lock file: a failed write leaves no temporary
// file behind.
QStringList filesIn(const QString& folder) {
    // A failed atomic write must leave no temporary file, so only the real files should remain.
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.removeAll("filler");
    names.removeAll("KALMERON.INI.lock");
    return names;
}

class DiskRefuses : public testing::TestWithParam<Refusal> {};

} // namespace

TEST_P(DiskRefuses, AtomicWriteKeepsTheOldFileWhole) {
    QTemporaryDir dir;
    RefusingFolder folder(GetParam(), dir.filePath("f"));
    if (!folder.usable()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QString path = dir.filePath("f/data.txt");
    const QByteArray old = "the old content, longer than the limit\r\n";
    ASSERT_TRUE(WriteFileAtomic(path, old).ok);

    folder.begin();
    // 2000 bytes pass both the 16-byte limit and the filled tmpfs, so the write fails with an
    // error text while the old file stays as it was.
    const FileWriteResult r = WriteFileAtomic(path, QByteArray(2000, 'n'));
    folder.end();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(filesIn(dir.filePath("f")), QStringList{"data.txt"});

    // Three bytes fit under the restored limit and into the freed tmpfs.
    ASSERT_TRUE(WriteFileAtomic(path, "new").ok) << "the folder takes writes again";
    EXPECT_EQ(readAll(path), "new");
}

TEST_P(DiskRefuses, ConfigurationStaysWholeAndTheProgramKeepsWhatItRead) {
    TestSite site;
    RefusingFolder folder(GetParam(), site.path("Config"));
    if (!folder.usable()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    site.writeIni("[HTRB_DB]\r\nserver name=/data/HTRB.fdb\r\n[HTRB27_1]\r\nIP=127.0.0.1\r\nPort=5027\r\n");
    ASSERT_TRUE(site.start().ok);
    htrbtest::RecordingSink shown;
    const QByteArray before = site.iniBytes();
    ASSERT_TRUE(before.contains("Port=5027"));

    folder.begin();
    // Each write returns false while the disk refuses, yet the value is kept in the program's
    // copy.
    EXPECT_FALSE(IniWriteInteger("HTRB27_1", "top", 0));
    EXPECT_FALSE(IniWriteString("HTRB27_1", "Port", "6000"));
    // The default is returned even though it cannot be written back.
    EXPECT_EQ(IniReadInteger("HTRB27_1", "Fresh", 3), 3) << "a default that cannot be written back";
    // IniClose fails too and the file on disk keeps its bytes from before.
    EXPECT_FALSE(IniClose());
    EXPECT_EQ(site.iniBytes(), before);
    EXPECT_FALSE(IniWriteFailure().isEmpty());
    EXPECT_EQ(IniReadString("HTRB_DB", "server name", ""), "/data/HTRB.fdb");
    EXPECT_EQ(IniReadString("HTRB27_1", "IP", ""), "127.0.0.1");
    EXPECT_EQ(IniReadInteger("HTRB27_1", "Port", 0), 6000) << "the program goes on with its own changes";
    // The failure is reported through the event loop, so the sink sees it only after
    // processEvents, and one time for all the refused writes.
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.errors.size(), 1) << "reported once, not per write";
    EXPECT_TRUE(shown.errors[0].startsWith("Konfiguration kann nicht gespeichert werden"))
        << shown.errors[0].toStdString();
    EXPECT_EQ(filesIn(site.path("Config")), QStringList{"KALMERON.INI"}) << "no temporary file left";
    folder.end();

    // All changes kept in memory, Port and top included, are written by the first IniClose after
    // end().
    EXPECT_TRUE(IniClose()) << "the changes kept are written once the disk takes them";
    EXPECT_TRUE(IniWriteFailure().isEmpty());
    const QByteArray after = site.iniBytes();
    EXPECT_TRUE(after.contains("Port=6000"));
    EXPECT_TRUE(after.contains("server name=/data/HTRB.fdb"));
    EXPECT_TRUE(after.contains("top=0"));
}

INSTANTIATE_TEST_SUITE_P(Refusals, DiskRefuses, testing::Values(Refusal::FileSizeLimit, Refusal::FullDisk),
                         refusalName);

// The log and its daily configuration snapshot in a folder nothing can be created in: each file is
// shown once, from the event loop, and the program goes on logging without them.
TEST(LogFolderRefuses, EachFileIsShownOnceAndLoggingGoesOn) {
    // The log and its snapshot cannot be created because their folder would lie below a plain
    // file.
    TestSite site("BURNLINE", {"STRANG1"});
    ASSERT_TRUE(site.start().ok);
    htrbtest::RecordingSink shown;
    const size_t dialogsAtStart = site.dialogs().size();
    // Closing the log first makes the next LogText open new files under the changed CommonAppPath.
    CloseLog();
    QFile blocker(site.path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    paths().CommonAppPath = site.path("blocker/Log"); // below a plain file
    for (int i = 0; i < 3; ++i)
        LogText("R", QString("Zeile %1").arg(i));
    // Errors are queued while logging and delivered by the event loop, not as dialog boxes.
    EXPECT_TRUE(shown.errors.isEmpty()) << "nothing is shown inside the log's call";
    QCoreApplication::processEvents();
    EXPECT_EQ(site.dialogs().size(), dialogsAtStart) << "no box";
    // One error for the snapshot, named with _Kalmeron_, and one for the log file; repeated
    // LogText calls add no more.
    ASSERT_EQ(shown.errors.size(), 2) << shown.errors.join('|').toStdString();
    EXPECT_TRUE(shown.errors[0].startsWith("Datei nicht schreibbar: " +
                                           site.path("blocker/Log/BURNLINE_STRANG1_Kalmeron_")))
        << shown.errors[0].toStdString();
    EXPECT_TRUE(
        shown.errors[1].startsWith("Datei nicht schreibbar: " + site.path("blocker/Log/BURNLINE_STRANG1_")))
        << shown.errors[1].toStdString();
    LogText("R", "weiter");
    QCoreApplication::processEvents();
    // Logging goes on after the failure without showing either file again.
    EXPECT_EQ(shown.errors.size(), 2);
}
