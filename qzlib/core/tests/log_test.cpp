/*
 * Exercises the daily log file: the line format, file names under CommonAppPath, the Create and
 * Open lines at the start of each file and the Closed line CloseLog writes, the suppression of
 * repeated texts, the masked configuration snapshot, the rotation at midnight, switching logging
 * off, and writes from several threads. Most tests start a TestSite, log through LogText, close
 * the log and then read the file back with logLines.
 */
#include <htrbtest/site.h>
#include <qzlib/cp1252.h>
#include <qzlib/fil.h>
#include <qzlib/ini.h>
#include <qzlib/log.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace qz;

namespace {
QStringList logLines(const QString& file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    // Splitting on CRLF leaves one empty piece after the final line break; it is dropped so the
    // count equals the number of lines.
    QStringList lines = fromCp1252(f.readAll()).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
QString afterTime(const QString& line) {
    // The time stamp takes 13 characters: 2+1+2+1+2+1+3 for hh:mm:ss:zzz plus the semicolon.
    return line.mid(13);
} // "hh:mm:ss:zzz;" cut off
} // namespace

TEST(Log, LineFormatAndCleaning) {
    const QDateTime t(QDate(2024, 1, 31), QTime(14, 3, 7, 45));
    EXPECT_EQ(TQZLogFile::FormatEntryLine(t, TQZLogFile::PadCategory("LOG"), "x"),
              "14:03:07:045;LOG       ;x");
    // A category longer than 10 characters is cut to its first 10.
    EXPECT_EQ(TQZLogFile::PadCategory("VERYLONGCATEGORY"), "VERYLONGCA");
    // Tab and CR become blanks; here the \x01 and the © each become a blank too, giving three
    // blanks at the end, while ö, ß, µ and € stay.
    EXPECT_EQ(TQZLogFile::CleanText(QString::fromUtf8("a\tb\rc Größe µA €\x01 ©")),
              QString::fromUtf8("a b c Größe µA €   "));
}

TEST(Log, FileLifecycleDuplicatesAndSnapshot) {
    // The strand is given with blanks around it; the file name checked below uses it trimmed.
    htrbtest::TestSite site("BURNLINE", {" STRANG1 "});
    ASSERT_TRUE(site.start().ok);
    LogText("R", "Z;");
    LogText("R", "Z;");
    // Only its category and surrounding blanks differ from the text before it, and it is not
    // written: of these four calls, only the first R line and the ErrInfo line reach the file,
    // after the two opening lines.
    LogText("S", "  Z;  ");
    LogText("ErrInfo", "Fehler\tmit Tab");
    TQZLogFile* log = LogFile();
    ASSERT_NE(log, nullptr);
    const QString day = QDate::currentDate().toString("yyMMdd");
    EXPECT_EQ(log->fileName(), JoinPath(paths().CommonAppPath, "BURNLINE_STRANG1_" + day + ".Log"));
    EXPECT_TRUE(QFileInfo::exists(log->snapshotName()));
    // Nothing is queued: each line is already in the file when LogText returns.
    EXPECT_EQ(log->queued(), 0) << "no line waits for a flush";
    EXPECT_EQ(logLines(log->fileName()).size(), 4) << "consecutive equal texts are written once";
    log->Flush();
    // The text before this one was the ErrInfo line, so this Z; is not a repeat of its
    // predecessor.
    LogText("R", "Z;");
    log->Flush();
    const QString file = log->fileName();
    CloseLog();

    const QStringList lines = logLines(file);
    // Create, Open, R, ErrInfo, R and the Closed line that CloseLog adds.
    ASSERT_EQ(lines.size(), 6);
    // The path in the opening lines uses the platform's native separators.
    EXPECT_EQ(afterTime(lines[0]), "LOG       ;Create Logfile " + QDir::toNativeSeparators(file) + ";");
    EXPECT_EQ(afterTime(lines[1]), "LOG       ;Open Logfile " + QDir::toNativeSeparators(file) + ";");
    EXPECT_EQ(afterTime(lines[2]), "R         ;Z;");
    EXPECT_EQ(afterTime(lines[3]), "ErrInfo   ;Fehler mit Tab");
    EXPECT_EQ(afterTime(lines[4]), "R         ;Z;") << "the same text a minute later is logged again";
    EXPECT_TRUE(afterTime(lines[5]).startsWith("LOG       ;Closed Logfile "));
}

// Every key whose name holds Password or Passwort, in any case, is written into the snapshot with
// eight asterisks whatever the value's length; an empty password stays empty and other keys such
// as server name are copied unchanged.
TEST(Log, SnapshotMasksEveryPasswordAndKeepsTheRest) {
    htrbtest::TestSite site("BURNLINE", {"STRANG1"});
    site.writeIni(
        "[HTRB_DB]\r\nserver name=db:/x.fdb\r\nPassword=geheim-123\r\n[MAIL]\r\nSMTP_Passwort=abc\r\n"
        "password=\r\n");
    ASSERT_TRUE(site.start().ok);
    LogText("R", "Z;");
    QFile f(LogFile()->snapshotName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString snapshot = fromCp1252(f.readAll());
    CloseLog();
    EXPECT_FALSE(snapshot.contains("geheim-123"));
    EXPECT_FALSE(snapshot.contains("abc"));
    for (const char* line : {"server name=db:/x.fdb\r\n", "Password=********\r\n",
                             "SMTP_Passwort=********\r\n", "password=\r\n"})
        EXPECT_TRUE(snapshot.contains(line)) << line;
}

// A configuration readable by its owner only: its passwords leave it neither through the daily
// snapshot nor through a log line, and a write keeps the file private.
TEST(Log, SecretsAreMaskedInTheSnapshotAndTheLog) {
    // The configuration is made readable by its owner only before the start.
    htrbtest::TestSite site("BURNLINE", {"STRANG1"});
    site.writeIni("[HTRB_DB]\r\nPassword=Geheim#1\r\n[PROGRAMM]\r\nPasswort_PID=13579\r\n");
    const QString ini = site.path("Config/KALMERON.INI");
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(ini, ownerOnly));
    ASSERT_TRUE(site.start().ok);
    // IniReadSecret gives the real value to the program.
    EXPECT_EQ(IniReadSecret("HTRB_DB", "Password", "gravelpit"), "Geheim#1");
    // The log text contains the password; the line is written with it replaced by eight asterisks,
    // as checked below.
    LogText("DB", "Anmeldung SYSDBA/Geheim#1 abgewiesen");
    TQZLogFile* log = LogFile();
    ASSERT_NE(log, nullptr);
    const QString file = log->fileName(), snapshotFile = log->snapshotName();
    CloseLog();

    QFile snapshot(snapshotFile);
    ASSERT_TRUE(snapshot.open(QIODevice::ReadOnly));
    const QString copy = fromCp1252(snapshot.readAll());
    for (const char* secret : {"Geheim#1", "13579"})
        EXPECT_FALSE(copy.contains(secret)) << secret;
    EXPECT_TRUE(copy.contains("Password=********"));
    // Passwort_PID is masked like the other password keys.
    EXPECT_TRUE(copy.contains("Passwort_PID=********"));
    EXPECT_TRUE(copy.contains("COM_Logging=true")) << "the rest is copied as it is";
    EXPECT_TRUE(logLines(file).join('\n').contains("DB        ;Anmeldung SYSDBA/******** abgewiesen"));
    EXPECT_FALSE(logLines(file).join('\n').contains("Geheim#1"));

    IniWriteString("Fenster", "Links", "1");
    // A write keeps the real password in the configuration itself and does not widen its
    // permissions for group or others.
    EXPECT_TRUE(fromCp1252(site.iniBytes()).contains("Password=Geheim#1"));
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ(QFile::permissions(ini) & others, QFile::Permissions()) << "the configuration stays private";
}

// Lines are logged with explicit times on either side of midnight: the later line closes today's
// file, creates tomorrow's, and writes a new snapshot named with tomorrow's date.
TEST(Log, MidnightRotation) {
    htrbtest::TestSite site("BURNVIEW");
    ASSERT_TRUE(site.start().ok);
    LogText("X", "start");
    TQZLogFile* log = LogFile();
    const QDate today = QDate::currentDate();
    log->Flush();
    log->log("A", "before midnight", QDateTime(today, QTime(23, 59)));
    log->log("B", "after midnight", QDateTime(today.addDays(1), QTime(0, 1)));
    log->Flush();
    // A site without a strand gives a name with no strand part.
    const QString first = JoinPath(paths().CommonAppPath, "BURNVIEW_" + today.toString("yyMMdd") + ".Log");
    const QString second =
        JoinPath(paths().CommonAppPath, "BURNVIEW_" + today.addDays(1).toString("yyMMdd") + ".Log");
    CloseLog();

    const QStringList a = logLines(first);
    // At least Create, Open, the start line, the A line and Closed.
    ASSERT_GE(a.size(), 5);
    EXPECT_EQ(afterTime(a[a.size() - 2]), "A         ;before midnight");
    EXPECT_TRUE(afterTime(a.last()).startsWith("LOG       ;Closed Logfile "));
    const QStringList b = logLines(second);
    // Create, Open, the B line and the Closed line from CloseLog.
    ASSERT_EQ(b.size(), 4);
    EXPECT_TRUE(afterTime(b[0]).startsWith("LOG       ;Create Logfile "));
    EXPECT_TRUE(afterTime(b[1]).startsWith("LOG       ;Open Logfile "));
    EXPECT_EQ(afterTime(b[2]), "B         ;after midnight");
    EXPECT_TRUE(QFileInfo::exists(JoinPath(
        paths().CommonAppPath, "BURNVIEW_Kalmeron_" + today.addDays(1).toString("yyMMdd") + ".ini")));
}

TEST(Log, SwitchedOffWritesNothing) {
    htrbtest::TestSite site("BURNDESK");
    // COM_Logging=nein switches logging off: LogFile stays null and no file is created in
    // CommonAppPath.
    site.writeIni("[PROGRAMM]\r\nCOM_Logging=nein\r\n");
    ASSERT_TRUE(site.start().ok);
    LogText("X", "nothing");
    EXPECT_EQ(LogFile(), nullptr);
    EXPECT_TRUE(QDir(paths().CommonAppPath).entryList(QDir::Files).isEmpty());
}

TEST(Log, ManyThreadsLoseNothing) {
    htrbtest::TestSite site("BURNTHREADS");
    ASSERT_TRUE(site.start().ok);
    LogText("T", "first");
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < 500; ++i)
                LogText("T", QString("thread %1 line %2").arg(t).arg(i));
        }));
    for (auto& th : threads)
        th->start();
    for (auto& th : threads)
        th->wait();
    const QString file = LogFile()->fileName();
    CloseLog();
    // Two opening lines, the first line, 4 × 500 thread lines, all distinct so none is dropped as
    // a repeat, and the Closed line.
    EXPECT_EQ(logLines(file).size(), 2 + 1 + 4 * 500 + 1);
}

// A program killed right after it logged a line: the line is in the file, as are all before it.
TEST(Log, EachLineIsInTheFileBeforeTheCallReturns) {
    // The worker logs one line and is killed without closing the log, so the line reaches the file
    // only if LogText writes it before returning.
    QTemporaryDir dir;
    QProcess worker;
    worker.start(INI_WORKER, {dir.path(), "log", "Datensatz 17 gespeichert"});
    ASSERT_TRUE(worker.waitForStarted());
    ASSERT_TRUE(worker.waitForReadyRead(30000));
    EXPECT_EQ(worker.readLine().trimmed(), "logged");
    worker.kill();
    ASSERT_TRUE(worker.waitForFinished(30000));
    // The worker's AppIdent is WORKER, so its one log file matches WORKER_*.Log.
    const QStringList logs = QDir(dir.path()).entryList({"WORKER_*.Log"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logLines(QDir(dir.path()).filePath(logs[0]))
                    .join('\n')
                    .contains("W         ;Datensatz 17 gespeichert"));
}
