#include "burndesk/launcher.h"

#include <htrbtest/site.h>
#include <qzlib/ini.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <sys/types.h>

using namespace htrb;
using namespace htrb::desk;

namespace {

const QString kChild = QStringLiteral(LAUNCHER_CHILD);

// Processes events in slices of up to 20 ms, so queued process signals are delivered while it
// waits. It asks done() once more after the deadline, so a condition that became true in the last
// slice still counts. The default deadline is 10 s.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Signal 0 sends nothing and only checks that the process exists, so a nonzero result means it is
// gone. A pid of 0 or less never counts as gone, because kill would then address a process group
// instead.
bool processGone(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) != 0;
}

// The first `count` entries get the name "Strang n", the identifier "STRANGn", false as the third
// field and the given active flag. Entries from `count` on keep their default value. `active` has
// three elements, so `count` must not exceed 3.
std::array<TStrangdef, kMaxStrands> strands(std::array<bool, 3> active, int count = 3) {
    std::array<TStrangdef, kMaxStrands> s;
    for (int i = 0; i < kMaxStrands; ++i)
        if (i < count)
            s[i] = {QStringLiteral("Strang %1").arg(i + 1), QStringLiteral("STRANG%1").arg(i + 1), false,
                    active[i]};
    return s;
}

struct LauncherFixture : ::testing::Test {
    // Temporary root for the working folders, also handed to every launcher. It is removed with
    // the fixture.
    QTemporaryDir dir;
    htrbtest::TestSite site; // answers the dialogs and records them
    LauncherSettings settings;

    // An ini that holds only an empty [Programm] section leaves every launcher key unset, which
    // the defaults test relies on. HTRB_CHILD_EXIT is cleared so the child keeps running unless a
    // test sets it.
    void SetUp() override {
        site.writeIni("[Programm]\r\n");
        ASSERT_TRUE(site.start().ok);
        qunsetenv("HTRB_CHILD_EXIT");
        settings.Erfassungsprogramm = kChild;
        settings.Auswerteprogramm = kChild;
        settings.ErfassungsProgrammPfad = folder("strands");
        settings.AuswerteprogrammPfad = folder("eval");
    }
    // Cleared again so that a test that set it does not pass it on to later tests in the same
    // process.
    void TearDown() override { qunsetenv("HTRB_CHILD_EXIT"); }

    // Creates the subfolder on every call, so it exists before a program runs there. mkpath also
    // succeeds when the folder is already there.
    QString folder(const QString& name) const {
        QDir().mkpath(dir.filePath(name));
        return dir.filePath(name);
    }
    // Arguments the stand-in programs were started with, in start order.
    QStringList started(const QString& name) const {
        QFile f(QDir(folder(name)).filePath("started.txt"));
        // A missing file means nothing was started in that folder, which gives an empty list.
        if (!f.open(QIODevice::ReadOnly)) return {};
        // One line per start. SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

} // namespace

// Each case pairs a configured name with the path ResolveProgram must return, with `app` as the
// application path. The cases cover case folding with .exe dropped, a relative path with either
// separator, a PATH lookup, and text returned unchanged when nothing is found.
TEST(ResolveProgram, FindsProgramsAsTheStationsDid) {
    QTemporaryDir app;
    // Copies the child to a path under `app`, creating its folders first, so that a real file
    // exists there to be found.
    auto makeProgram = [&](const QString& rel) {
        const QString path = app.filePath(rel);
        QDir().mkpath(QFileInfo(path).path());
        QFile::copy(kChild, path);
        return path;
    };
    // A name no program of the build has: the test binary's own folder holds the real programs.
    const QString lower = makeProgram("burnprobe");
    const QString blanks = makeProgram("Programme mit Leer/Auswertung");
    struct Case {
        QString configured, expected;
    } cases[] = {
        {"BURNPROBE.exe", lower},                     // Windows name of a Linux program
        {"burnprobe", lower},                         // in the application path
        {"Programme mit Leer\\Auswertung", blanks},   // relative, either separator, blanks kept
        {blanks, blanks},                             // absolute
        {"sh", QStandardPaths::findExecutable("sh")}, // on PATH
        {"FEHLT.exe", "FEHLT.exe"},                   // nowhere: unchanged, the start fails
        {app.filePath("fehlt/burnprobe.exe"), app.filePath("fehlt/burnprobe.exe")},
    };
    // The configured text is streamed into the message so that a failure names its case.
    for (const Case& c : cases)
        EXPECT_EQ(ResolveProgram(c.configured, app.path()), c.expected) << c.configured.toStdString();
}

// The cases show that double quotes group words and are removed, while single quotes, $ and > stay
// plain characters. An unquoted path with blanks is taken whole when it names an existing file,
// and an empty command gives an empty ProgramCommand.
TEST(SplitProgramCommand, SplitsAConfiguredCommandLineWithoutAShell) {
    QTemporaryDir app;
    const QString blanks = app.filePath("Programme mit Leer/Auswertung");
    QDir().mkpath(QFileInfo(blanks).path());
    QFile::copy(kChild, blanks);
    const QString sh = QStandardPaths::findExecutable("sh");
    struct Case {
        QString configured;
        ProgramCommand expected;
    } cases[] = {
        {"sh", {sh, {}}},
        {"sh -c \"echo a; echo b\" x", {sh, {"-c", "echo a; echo b", "x"}}}, // quotes group, no shell
        {"sh 'x y' $HOME >out", {sh, {"'x", "y'", "$HOME", ">out"}}},        // as the stations' system splits
        {blanks + " --strang", {blanks, {"--strang"}}},                      // a path with blanks, unquoted
        {'"' + blanks + "\" -x", {blanks, {"-x"}}},
        {"FEHLT.exe -a", {"FEHLT.exe", {"-a"}}}, // nowhere: the start fails with the system's reason
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitProgramCommand(c.configured, app.path()), c.expected) << c.configured.toStdString();
}

TEST_F(LauncherFixture, ConfiguredCommandLineArgumentsComeBeforeTheStrand) {
    // The child joins its arguments with "|", so "zwei Worte" arriving as a single piece shows
    // that the quotes grouped it.
    settings.Erfassungsprogramm = '"' + kChild + "\" --port 1209 \"zwei Worte\"";
    settings.Auswerteprogramm = kChild + " --readonly";
    auto table = strands({true, false, false});
    TLauncher launcher(settings, table, 3, dir.path());
    // Strand numbers start at 1: strand 1 runs with STRANG1.
    launcher.toggleStrand(1);
    launcher.toggleEvaluation();
    ASSERT_TRUE(waitFor([&] { return started("strands").size() == 1 && started("eval").size() == 1; }));
    EXPECT_EQ(started("strands"), QStringList{"--port|1209|zwei Worte|STRANG1"});
    EXPECT_EQ(started("eval"), QStringList{"--readonly"});
    // Toggling both again ends them. anyStarted turns false only once both ends have been
    // reported.
    launcher.toggleStrand(1);
    launcher.toggleEvaluation();
    EXPECT_TRUE(waitFor([&] { return !launcher.anyStarted(); }));
}

TEST_F(LauncherFixture, SettingsDefaultsAreWrittenToTheConfiguration) {
    // The ini has none of these keys, so Read returns the defaults and writes them into the
    // configuration.
    const LauncherSettings s = LauncherSettings::Read();
    EXPECT_EQ(s.Auswerteprogramm, "BURNVIEW.EXE");
    EXPECT_EQ(s.Erfassungsprogramm, "BURNLINE.exe");
    EXPECT_TRUE(s.AuswerteprogrammPfad.isEmpty());
    EXPECT_TRUE(s.AlleProcesseBeenden);
    EXPECT_TRUE(s.Autostart_Strang);
    const QByteArray ini = site.iniBytes();
    for (const char* key :
         {"Auswerteprogramm=", "Erfassungsprogramm=", "AlleProcesseBeenden=", "Autostart_Strang="})
        EXPECT_TRUE(ini.contains(key)) << key;
}

// Each case builds a new launcher. On every stateChanged, startOrder picks up the identifiers
// whose Started flag is newly set in the shared table, which yields the order in which the strands
// were started.
TEST_F(LauncherFixture, AutostartStartsActiveStrandsInOrderOnFirstActivationOnly) {
    struct Case {
        const char* name;
        std::array<bool, 3> active;
        int count;
        bool autostart;
        QStringList expected;
    } cases[] = {
        {"all active", {true, true, true}, 3, true, {"STRANG1", "STRANG2", "STRANG3"}},
        {"strand 2 inactive", {true, false, true}, 3, true, {"STRANG1", "STRANG3"}},
        {"two strands", {true, true, true}, 2, true, {"STRANG1", "STRANG2"}},
        {"autostart off", {true, true, true}, 3, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed so that each case counts only its own starts.
        QFile::remove(QDir(folder("strands")).filePath("started.txt"));
        auto table = strands(c.active, c.count);
        settings.Autostart_Strang = c.autostart;
        TLauncher launcher(settings, table, c.count, dir.path());
        bool finished = false;
        QStringList startOrder;
        QObject::connect(&launcher, &TLauncher::autostartFinished, [&] { finished = true; });
        QObject::connect(&launcher, &TLauncher::stateChanged, [&] {
            for (const TStrangdef& s : table)
                if (s.Started && !startOrder.contains(s.Ident)) startOrder << s.Ident;
        });
        launcher.activate(0);
        // With autostart off, the || skips the wait, because no finish signal is expected.
        ASSERT_TRUE(!c.autostart || waitFor([&] { return finished; }));
        EXPECT_EQ(startOrder, c.expected);
        // The programs really ran, each with its strand identifier.
        ASSERT_TRUE(waitFor([&] { return started("strands").size() == c.expected.size(); }));
        // Sorted because the children's writes need not follow the start order.
        QStringList ran = started("strands");
        ran.sort();
        EXPECT_EQ(ran, c.expected);
        // Uses the same 1-based numbering as toggleStrand. In the two-strand case strand 3 must
        // not count as started.
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(launcher.strandStarted(i),
                      c.expected.contains(table[i - 1].Ident) && !table[i - 1].Ident.isEmpty())
                << i;

        launcher.activate(0); // a second activation starts nothing more
        // One pass of the event loop lets any start queued by the second activation show up before
        // the comparison.
        QCoreApplication::processEvents();
        EXPECT_EQ(startOrder, c.expected);
        launcher.close({});
    }
}

// A program in a folder that does not exist makes the first autostart fail. The result is exactly
// one error dialog with a nonempty text, a finish signal all the same, and no strand counted as
// started.
TEST_F(LauncherFixture, FailedAutostartIsShownAndStopsTheSequence) {
    settings.Erfassungsprogramm = dir.filePath("fehlt/BURNLINE.exe");
    auto table = strands({true, true, true});
    TLauncher launcher(settings, table, 3, dir.path());
    bool finished = false;
    QObject::connect(&launcher, &TLauncher::autostartFinished, [&] { finished = true; });
    launcher.activate(0);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    ASSERT_EQ(site.dialogs().size(), 1u);
    EXPECT_EQ(site.dialogs()[0].kind, qz::DialogKind::Error);
    EXPECT_FALSE(site.dialogs()[0].text.isEmpty()) << "the system's reason";
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(launcher.strandStarted(i));
}

TEST_F(LauncherFixture, ButtonStartsEndsAndRestartsAProgram) {
    auto table = strands({true, true, true});
    TLauncher launcher(settings, table, 3, dir.path());

    // strandStarted is already true when the toggle returns, before the child has written
    // anything.
    launcher.toggleStrand(2);
    ASSERT_TRUE(launcher.strandStarted(2));
    ASSERT_TRUE(waitFor([&] { return started("strands").size() == 1; }));
    EXPECT_TRUE(table[1].Started) << "the shared strand table carries the flag";
    // The pid is taken while the child runs, so that its end can be checked after the flag clears.
    const qint64 pid = launcher.handle(Slot::Strang2).pid();
    launcher.toggleStrand(2);
    EXPECT_TRUE(launcher.strandStarted(2)) << "cleared only when the end is reported";
    ASSERT_TRUE(waitFor([&] { return !launcher.strandStarted(2); }));
    EXPECT_TRUE(processGone(pid));

    launcher.toggleEvaluation();
    ASSERT_TRUE(launcher.evaluationStarted());
    ASSERT_TRUE(waitFor([&] { return started("eval").size() == 1; }));
    launcher.toggleEvaluation();
    ASSERT_TRUE(waitFor([&] { return !launcher.evaluationStarted(); }));
    EXPECT_EQ(started("strands"), QStringList{"STRANG2"});
    // "-" is what the child writes when it is given no arguments.
    EXPECT_EQ(started("eval"), QStringList{"-"}) << "the evaluation program gets no argument";
}

// The child exits at once with code 3, so the strand's flag clears by itself. The next toggle then
// starts the program again instead of ending it, and two rounds give two starts.
TEST_F(LauncherFixture, ProgramThatEndsByItselfIsStartedAgainByItsButton) {
    qputenv("HTRB_CHILD_EXIT", "1");
    auto table = strands({true, true, true});
    TLauncher launcher(settings, table, 3, dir.path());
    for (int round = 1; round <= 2; ++round) {
        launcher.toggleStrand(1);
        // Waits for the flag to clear as well, so that the second round starts from a stopped
        // strand.
        ASSERT_TRUE(
            waitFor([&] { return started("strands").size() == round && !launcher.strandStarted(1); }));
    }
    EXPECT_EQ(started("strands"), (QStringList{"STRANG1", "STRANG1"}));
}

// Any dialog counts as a failure: a failed button start must leave the flag clear and show
// nothing.
TEST_F(LauncherFixture, FailedButtonStartChangesNothing) {
    settings.Auswerteprogramm = dir.filePath("fehlt/BURNVIEW.EXE");
    auto table = strands({true, true, true});
    TLauncher launcher(settings, table, 3, dir.path());
    launcher.toggleEvaluation();
    EXPECT_FALSE(launcher.evaluationStarted());
    for (auto& d : site.dialogs())
        ADD_FAILURE() << d.caption.toStdString() << ": " << d.text.toStdString();
}

// The programs are started in the order strand 3, evaluation, strand 1. close still reports the
// evaluation first and then the strands by number, and with the fixture's settings it never calls
// the question.
TEST_F(LauncherFixture, ClosingEndsEvaluationThenStrandsInOrder) {
    auto table = strands({true, true, true});
    TLauncher launcher(settings, table, 3, dir.path());
    launcher.toggleStrand(3);
    launcher.toggleEvaluation();
    launcher.toggleStrand(1);
    const qint64 pids[] = {launcher.handle(Slot::Auswertung).pid(), launcher.handle(Slot::Strang1).pid(),
                           launcher.handle(Slot::Strang3).pid()};
    bool asked = false;
    // The callback sets `asked` and returns true.
    const auto ended = launcher.close([&] { return asked = true; });
    EXPECT_FALSE(asked) << "AlleProcesseBeenden ends them without asking";
    EXPECT_EQ(ended, (std::vector<Slot>{Slot::Auswertung, Slot::Strang1, Slot::Strang3}));
    ASSERT_TRUE(waitFor([&] { return !launcher.anyStarted(); }));
    for (qint64 pid : pids)
        EXPECT_TRUE(processGone(pid));
}

// With AlleProcesseBeenden off, close asks only when something runs. On "no" it returns no slots
// and the child outlives the launcher; on "yes" the child ends.
TEST_F(LauncherFixture, ClosingAsksAndKeepsProgramsWhenTheOperatorSaysNo) {
    settings.AlleProcesseBeenden = false;
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        qint64 pid = 0;
        {
            auto table = strands({true, true, true});
            TLauncher launcher(settings, table, 3, dir.path());
            int asked = 0;
            // The comma operator counts the question and yields the answer.
            EXPECT_TRUE(launcher.close([&] { return ++asked, answer; }).empty());
            EXPECT_EQ(asked, 0) << "nothing started, nothing asked";
            launcher.toggleStrand(1);
            pid = launcher.handle(Slot::Strang1).pid();
            EXPECT_EQ(launcher.close([&] { return ++asked, answer; }).size(), answer ? 1u : 0u);
            EXPECT_EQ(asked, 1);
        } // the launcher is gone
        QCoreApplication::processEvents();
        if (answer) {
            EXPECT_TRUE(waitFor([&] { return processGone(pid); }));
        } else {
            EXPECT_FALSE(processGone(pid)) << "the strand program outlives the launcher";
            ::kill(pid_t(pid), SIGKILL);
        }
    }
}
