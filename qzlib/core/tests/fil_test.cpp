/*
 * Tests the file helpers: expanding SZDD files written by the mscompress tool, plain copying, mask
 * search with and without recursion, and the messages DeleteFileRetry gives when it fails. The
 * files live in temporary folders or a TestSite, and the helpers below write and read them as raw
 * bytes.
 */
#include <htrbtest/messages.h>
#include <htrbtest/site.h>
#include <qzlib/fil.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qz;

namespace {
void writeFile(const QString& path, const QByteArray& data) {
    // Missing parent folders are created, so nested paths such as "sub/deeper/w.log" can be
    // written directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The result of open is not checked; a missing file reads as an empty array.
QByteArray readFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Text with long repeats and fresh material, so the compressed file holds literals and matches.
QByteArray sampleText() {
    QByteArray out;
    // 3000 numbered lines; the modulo term varies each line, so the compressor finds new material
    // between the repeats.
    for (int i = 0; i < 3000; ++i)
        out +=
            "Satz " + QByteArray::number(i) + ";STRANG1;" + QByteArray::number(i * 7919 % 1000) + ";25,0\r\n";
    return out;
}
} // namespace

TEST(Szdd, ExpandsWhatMscompressWrote) {
    const QString tool = QStandardPaths::findExecutable("mscompress");
    ASSERT_FALSE(tool.isEmpty()) << "mscompress is installed by scripts/install-deps";
    QTemporaryDir dir;
    const QString plain = dir.filePath("LIESMICH.TXT");
    const QByteArray original = sampleText();
    writeFile(plain, original);
    // mscompress writes the packed file beside the input, with "_" appended to its name.
    ASSERT_EQ(QProcess::execute(tool, {plain}), 0);
    const QString packed = plain + "_";
    const QByteArray compressed = readFile(packed);
    ASSERT_TRUE(IsSzdd(compressed));
    // A smaller result shows that the tool really compressed the data.
    ASSERT_LT(compressed.size(), original.size());

    ASSERT_TRUE(CopyFileExpand(packed, dir.filePath("out.txt")));
    EXPECT_EQ(readFile(dir.filePath("out.txt")), original);

    // Half of the compressed data must be refused, not expanded into partial output.
    EXPECT_FALSE(ExpandSzdd(compressed.left(compressed.size() / 2)).has_value()) << "a cut file is damaged";
}

TEST(Files, CopyPlainAndMissing) {
    QTemporaryDir dir;
    // Bytes that form no SZDD header, a zero byte included, are copied unchanged.
    writeFile(dir.filePath("a.bin"), QByteArray("\x00\x01SZ", 4));
    EXPECT_TRUE(CopyFileExpand(dir.filePath("a.bin"), dir.filePath("b.bin")));
    EXPECT_EQ(readFile(dir.filePath("b.bin")), QByteArray("\x00\x01SZ", 4));
    EXPECT_FALSE(CopyFileExpand(dir.filePath("missing"), dir.filePath("c.bin")));
    // A missing target folder is not created, so the copy fails.
    EXPECT_FALSE(CopyFileExpand(dir.filePath("a.bin"), dir.filePath("no/such/dir/c.bin")));
}

TEST(Files, FindFilesDepthFirst) {
    QTemporaryDir dir;
    for (const char* f : {"x.log", "y.txt", "sub/z.log", "sub/deeper/w.log", "sub2/v.LOG", ".hidden.log"})
        writeFile(dir.filePath(f), "1");
    QStringList flat;
    FindFiles(flat, dir.filePath("*.log"), false);
    // Without recursion only x.log and .hidden.log match, so hidden files are found too.
    EXPECT_EQ(flat.size(), 2);
    QStringList all;
    FindFiles(all, dir.filePath("*.log"), true);
    // Files in a folder come before its subfolders, and each subfolder is searched fully before
    // the next.
    QStringList rel;
    for (const QString& f : all)
        rel << QDir(dir.path()).relativeFilePath(f);
    // Masks match without regard to letter case, as operators' file names expect.
    EXPECT_EQ(rel.join('|'), ".hidden.log|x.log|sub/z.log|sub/deeper/w.log|sub2/v.LOG");
}

TEST(Files, DeleteFileRetry) {
    htrbtest::TestSite site;
    const QString file = site.path("weg.txt");
    writeFile(file, "x");
    EXPECT_TRUE(DeleteFileRetry(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(site.dialogs().empty());

    // A directory cannot be deleted as a file: every step fails and the user is told three times,
    // in the message window from the event loop, never in a box inside the call.
    htrbtest::RecordingSink shown;
    QDir().mkpath(site.path("bleibt"));
    writeFile(site.path("bleibt/inhalt"), "x");
    EXPECT_FALSE(DeleteFileRetry(site.path("bleibt")));
    EXPECT_TRUE(site.dialogs().empty());
    EXPECT_TRUE(shown.errors.isEmpty()) << "nothing is shown inside the call";
    // The three messages arrive only once the event loop runs.
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.errors.size(), 3);
    EXPECT_TRUE(shown.errors[0].contains("<BR>konnte nicht gelöscht werden:(V1)<BR>Attributs: "));
    EXPECT_TRUE(shown.errors[1].contains("konnte nicht gelöscht werden(V2)"));
    EXPECT_TRUE(shown.errors[2].endsWith("<BR>konnte nicht gelöscht werden(V3)"));
}
