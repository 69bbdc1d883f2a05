#include <qzlib/process.h>

#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

// A descriptor the parent holds without close-on-exec (as the database engine holds its lock files)
// must not reach a program started through the helper; without it, it does.
TEST(ChildProcess, InheritsOnlyTheStandardChannels) {
    QTemporaryDir dir;
    const QByteArray path = QDir(dir.path()).filePath("lock").toLocal8Bit();
    const int fd = ::open(path.constData(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 3);
    const struct {
        bool helper;
        bool seen;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        QProcess p;
        if (c.helper) qz::InheritOnlyStandardChannels(p);
        p.start("/bin/sh", {"-c", QStringLiteral("test -e /proc/self/fd/%1").arg(fd)});
        ASSERT_TRUE(p.waitForFinished(10000)) << c.helper;
        EXPECT_EQ(p.exitCode() == 0, c.seen) << "helper " << c.helper;
    }
    // The program still gets its standard channels.
    QProcess echo;
    qz::InheritOnlyStandardChannels(echo);
    echo.start("/bin/sh", {"-c", "read line; echo \"$line\"; echo fehler >&2"});
    echo.write("hallo\n");
    echo.closeWriteChannel();
    ASSERT_TRUE(echo.waitForFinished(10000));
    EXPECT_EQ(echo.readAllStandardOutput(), "hallo\n");
    EXPECT_EQ(echo.readAllStandardError(), "fehler\n");
    ::close(fd);
}

// A program that cannot be started is still reported as such.
TEST(ChildProcess, AProgramThatIsMissingFailsToStart) {
    QProcess p;
    qz::InheritOnlyStandardChannels(p);
    p.start("/nonexistent/program", {});
    EXPECT_FALSE(p.waitForStarted(10000));
    EXPECT_EQ(p.error(), QProcess::FailedToStart);
}
