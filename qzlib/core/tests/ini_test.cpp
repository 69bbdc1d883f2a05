/*
 * Tests the program start against a throwaway TestSite: writing a missing configuration with its
 * defaults, instance locking, refused start folders, typed INI reads and writes with their
 * write-back rules, path tokens, the merge of a pending UPDATE.INI, MemIni's text form and
 * per-program log folders under a shared configuration. site.iniBytes() shows what was really
 * written, so many checks read the file rather than the values returned.
 */
#include <htrbtest/run.h>
#include <htrbtest/site.h>
#include <qzlib/fil.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <qzlib/str.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace qz;
using htrbtest::TestSite;

namespace {
// Latin-1 maps each byte to one character, which is enough to search the file for ASCII text.
QString text(const QByteArray& b) {
    return QString::fromLatin1(b);
}
} // namespace

TEST(Startup, FirstStartWritesEveryKeyWithItsDefault) {
    TestSite site;
    ASSERT_TRUE(site.start().ok);
    // Without a configuration file one dialog is shown, yet the start succeeds and writes the
    // file.
    ASSERT_EQ(site.dialogs().size(), 1u);
    EXPECT_EQ(site.dialogs()[0].text, "INI-File nicht gefunden. Programm wird beendet.");

    const QString ini = text(site.iniBytes());
    for (const char* line : {"[PATH]", "[PROGRAMM]", "[STRING_CONSTANTS]", "DebugModus=false",
                             "COM_Logging=true", "CSV_Kommazeichen_Wert=44", "CSV_Trennzeichen_Wert=59",
                             "Default_NKStellen=4", "Hintdauer=5000", "KundenProgrammHeader=_",
                             "Falsch_String=nein", "Localized_Boolean=true", "CSV_Dateierweiterung=csv"})
        EXPECT_TRUE(ini.contains(line)) << line;
    // Section names are written upper-case, so no mixed-case copy appears.
    EXPECT_FALSE(ini.contains("[Programm]"));
    EXPECT_FALSE(ini.contains("Version=")) << "an empty default is never written back";
    EXPECT_TRUE(ini.contains("Datapath=" + JoinPath(site.root(), "Data")));
    EXPECT_TRUE(QDir(site.path("Data")).exists());
    EXPECT_TRUE(QDir(site.path("Archiv")).exists());
    EXPECT_EQ(paths().Configpath, JoinPath(site.root(), "Config"));
    EXPECT_EQ(program().AppIdent, "HTRBTEST");
    EXPECT_EQ(program().Produkinfo, "HTRB 519 (build 1.0.0.0 kalmeron elektronik)");
}

TEST(Startup, AbortWithoutConfigurationEndsTheStart) {
    TestSite site;
    // Answering Abort to the missing-configuration dialog ends the start, and r.shown is true.
    site.answerNext(DialogAnswer::Abort);
    const StartupResult r = site.start();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.shown);
}

TEST(Startup, SecondInstanceWithoutArgumentsIsRefused) {
    TestSite first("BURNVIEW");
    // first stays alive while second starts, so its instance is still running.
    ASSERT_TRUE(first.start(true).ok);
    TestSite second("BURNVIEW");
    const StartupResult r = second.start(true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "BURNVIEW läuft bereits auf diesem Rechner");
    // A start with a program argument is allowed beside the running instance.
    TestSite withArgument("BURNVIEW", {"STRANG2"});
    EXPECT_TRUE(withArgument.start(true).ok);
}

namespace {
// The folder a program started by an operator on this machine keeps its single-instance lock in.
QString machineRuntimeFolder() {
    // XDG_RUNTIME_DIR holds the machine's value only while Qt resolves the runtime folder, then it
    // is set back to the test's own value.
    const QByteArray own = qgetenv("XDG_RUNTIME_DIR");
    const QString machine = htrbtest::MachineEnvironment().value("XDG_RUNTIME_DIR");
    if (machine.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(machine));
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qputenv("XDG_RUNTIME_DIR", own);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}
} // namespace

TEST(Startup, RunningInstallationDoesNotBlockATestRun) {
    const QString machine = machineRuntimeFolder();
    // The test's runtime folder must differ from the machine's, or the lock taken below would
    // block the site.
    ASSERT_FALSE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).startsWith(machine));
    QLockFile installed(JoinPath(machine, "htrb-HTRBLOCKPROBE.lock"));
    installed.setStaleLockTime(0);
    // The lock in the machine's folder stays held for the rest of the test, yet the site below
    // still starts.
    ASSERT_TRUE(installed.tryLock(0)) << "as a running program holds it";
    TestSite site("HTRBLOCKPROBE");
    EXPECT_TRUE(site.start(true).ok);
}

TEST(Startup, DesktopPathIsRefused) {
    TestSite site;
    QDir().mkpath(site.path("Desktop"));
    StartupOptions o;
    // The Desktop folder is refused as a start folder even with the single-instance check off.
    o.executablePath = site.path("Desktop/BURNLINE");
    o.currentDirectory = site.path("Desktop");
    o.singleInstance = false;
    EXPECT_EQ(QZStartup(o).error, "Startpfad (Desktop) nicht erlaubt");
}

TEST(IniRead, WriteBackRules) {
    TestSite site;
    site.writeIni("[PROGRAMM]\r\nFlag=NEIN\r\nCount=abc\r\nName=Value\r\nPi=3,5,1\r\n");
    ASSERT_TRUE(site.start().ok);
    // Set after the start, so the reads below use the localized boolean words.
    formats().localizedBoolean = true;

    // Reads match section names without regard to case.
    EXPECT_FALSE(IniReadBool("Programm", "Flag", false));
    EXPECT_EQ(IniReadInteger("programm", "Count", 7), 7);
    EXPECT_EQ(IniReadString("PROGRAMM", "Missing", ""), "");
    EXPECT_EQ(IniReadString("PROGRAMM", "Name", "other"), "Value");
    EXPECT_DOUBLE_EQ(IniReadFloat("PROGRAMM", "Pi", 1.5), 1.5);
    // A missing float is written with its default, with ',' as the decimal separator, as Half=0,5
    // shows.
    EXPECT_DOUBLE_EQ(IniReadFloat("PROGRAMM", "Half", 0.5), 0.5);
    EXPECT_EQ(IniReadColor("Farben", "Hintergrund", QColor(Qt::red)), QColor(Qt::red));
    EXPECT_EQ(IniReadRect("Fenster", "Pos"), QRect(0, 0, 0, 0));

    const QString ini = text(site.iniBytes());
    EXPECT_TRUE(ini.contains("Flag=NEIN")) << "NEIN is not the default text nein, so it stays";
    EXPECT_TRUE(ini.contains("Count=7")) << "an unreadable integer is repaired";
    EXPECT_FALSE(ini.contains("Missing="));
    EXPECT_TRUE(ini.contains("Pi=3,5,1")) << "an unreadable float keeps its text";
    EXPECT_TRUE(ini.contains("Half=0,5"));
    // A missing colour creates its section upper-cased and stores the colour by name.
    EXPECT_TRUE(ini.contains("[FARBEN]\r\nHintergrund=clRed"));
    EXPECT_TRUE(ini.contains("Pos=0,0,0,0"));
    EXPECT_EQ(GetVar("PROGRAMM.Count").toInt(), 7);

    // IniReadSecret neither writes its default nor registers a variable; once a value has been
    // written, it returns that value.
    EXPECT_EQ(IniReadSecret("HTRB_DB", "Password", "gravelpit"), "gravelpit");
    EXPECT_FALSE(text(site.iniBytes()).contains("gravelpit")) << "a secret's default is never written";
    EXPECT_FALSE(HasVar("HTRB_DB.Password"));
    IniWriteString("HTRB_DB", "Password", "geheim");
    EXPECT_EQ(IniReadSecret("htrb_db", "Password", "gravelpit"), "geheim");
}

TEST(IniRead, TypedValuesRoundTrip) {
    TestSite site;
    ASSERT_TRUE(site.start().ok);
    IniWriteInteger("Test", "I", -12);
    IniWriteBool("Test", "B", true);
    // With two decimals, 3.14159 is stored and read back as 3.14.
    IniWriteFloat("Test", "F", 2, 3.14159);
    IniWriteColor("Test", "C", QColor(0x12, 0x34, 0x56));
    // The corners 10,20 and 109,219 are inclusive, so the read gives width 100 and height 200.
    IniWriteRect("Test", "R", QRect(QPoint(10, 20), QPoint(109, 219)));
    IniClose();
    EXPECT_EQ(IniReadInteger("TEST", "I", 0), -12);
    EXPECT_TRUE(IniReadBool("TEST", "B", false));
    EXPECT_DOUBLE_EQ(IniReadFloat("TEST", "F", 0), 3.14);
    EXPECT_EQ(IniReadColor("TEST", "C", Qt::black), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(IniReadRect("TEST", "R"), QRect(10, 20, 100, 200));
    // The colour bytes are written blue first: 0x12, 0x34, 0x56 becomes $00563412.
    EXPECT_TRUE(text(site.iniBytes()).contains("C=$00563412"));
    IniWriteString("TEST", "L", "\"a, b\",c");
    // The list survives the write and splits back by the quote rules of SplitCsv.
    EXPECT_EQ(IniReadList("TEST", "L", ""), QStringList({"a, b", "c"}));
    // No temporary file is left after saving.
    EXPECT_FALSE(QFileInfo::exists(site.path("Config/KALMERON.INI.tmp")));
}

TEST(IniRead, PathTokensExpand) {
    TestSite site;
    // Tokens match without regard to case, as $appPath shows.
    site.writeIni("[PATH]\r\nExportpath=$DATAPATH\\Export\r\nTemppath=$appPath\\Tmp\r\n");
    ASSERT_TRUE(site.start().ok);
    EXPECT_EQ(paths().Exportpath, JoinPath(paths().Datapath, "Export"));
    EXPECT_EQ(paths().Temppath, JoinPath(site.root(), "Tmp"));
    EXPECT_TRUE(QDir(paths().Exportpath).exists());
    EXPECT_TRUE(text(site.iniBytes()).contains("Exportpath=$DATAPATH\\Export")) << "tokens stay in the file";

    SetVar("PATH.Loop", "$LOOP\\x");
    SetVar("SystemPath.Windows", "/win");
    SetVar("SystemPath.WindowsTemp", "/wintemp");
    bool changed = false;
    EXPECT_EQ(ExpandVars("$WINDOWSTEMP/a", &changed), "/wintemp/a");
    EXPECT_TRUE(changed);
    // A value that refers to its own token stops expanding rather than looping.
    EXPECT_TRUE(ExpandVars("$LOOP").startsWith("$LOOP")) << "a value holding its own token still ends";
    EXPECT_EQ(ExpandVars("no token", &changed), "no token");
    EXPECT_FALSE(changed);
}

TEST(IniUpdate, PendingUpdateIsMergedAndArchived) {
    TestSite site;
    site.writeIni("[PROGRAMM]\r\nTestmodus=true\r\nAlt=1\r\n[WEG]\r\nx=1\r\n");
    ASSERT_TRUE(site.start().ok);
    QDir().mkpath(site.path("Config/UPDATES"));
    QFile(site.path("Config/UPDATES/Update_001.INI")).open(QIODevice::WriteOnly);
    {
        QFile u(site.path("Config/UPDATE.INI"));
        ASSERT_TRUE(u.open(QIODevice::WriteOnly));
        // The update mixes a comment, a mixed-case section, a value with trailing text, commands
        // in either case, and malformed lines that must not stop the merge.
        u.write("; comment\r\n[Programm]\r\nDebugModus=true // switched on for service\r\n"
                "del_key PROGRAMM, Testmodus\r\nREN_KEY PROGRAMM,Alt,Neu\r\nDEL_SECTION WEG\r\n"
                "DEL_KEY nocomma\r\n=novalue\r\n");
    }
    // Reading triggers the merge; the trailing "// ..." text does not stop DebugModus from reading
    // as true.
    EXPECT_TRUE(IniReadBool("PROGRAMM", "DebugModus", false));
    const QString ini = text(site.iniBytes());
    EXPECT_FALSE(ini.contains("Testmodus"));
    EXPECT_TRUE(ini.contains("Neu=1"));
    EXPECT_FALSE(ini.contains("Alt="));
    EXPECT_FALSE(ini.contains("[WEG]"));
    EXPECT_FALSE(QFileInfo::exists(site.path("Config/UPDATE.INI")));
    // The update file is archived under the next free number after Update_001.
    EXPECT_TRUE(QFileInfo::exists(site.path("Config/UPDATES/Update_002.INI")));
}

TEST(MemIni, KeepsOrderCommentsAndIsCaseInsensitive) {
    MemIni m;
    // Covers a comment line, a value holding "=", spaces around a value and mixed-case names.
    m.loadText("[A]\r\n; note\r\nk=v=w\r\n\r\n[b]\r\nx= y \r\n");
    EXPECT_EQ(m.value("a", "K"), "v=w");
    EXPECT_EQ(m.value("B", "x"), " y ");
    m.setValue("A", "new", "1");
    // The new key goes after the existing ones in its section, and every section ends with a blank
    // line.
    EXPECT_EQ(m.text(), "[A]\r\n; note\r\nk=v=w\r\nnew=1\r\n\r\n[b]\r\nx= y \r\n\r\n");
    m.deleteKey("a", "K");
    m.eraseSection("B");
    EXPECT_EQ(m.sections(), QStringList({"A"}));
    EXPECT_EQ(m.keys("A"), QStringList({"new"}));
}

// Programs sharing one configuration each log into their own folder unless the configuration names
// one folder for all; the own folder is never written into the shared file.
TEST(Startup, EachProgramHasItsOwnLogFolderUnlessTheConfigurationNamesOne) {
    QByteArray shared;
    QString common;
    {
        TestSite desk("BURNDESK");
        ASSERT_TRUE(desk.start().ok);
        common = paths().CommonfilePath;
        // The program's own folder is the shared folder plus the program name.
        EXPECT_EQ(paths().CommonAppPath, JoinPath(common, "BURNDESK"));
        shared = desk.iniBytes();
        EXPECT_FALSE(text(shared).contains("CommonAppPath")) << "the own folder is no shared value";
        EXPECT_TRUE(text(shared).contains("CommonfilePath=")) << text(shared).toStdString();
    }
    // Each case names a program, a line to insert under [PATH] and where CommonAppPath must end
    // up.
    const struct {
        const char* program;
        const char* line;     // a CommonAppPath line of the configuration, or none
        const char* expected; // below the shared folder, or (starting with '/') below the program's
    } cases[] = {{"BURNVIEW", "", "BURNVIEW"},
                 {"BURNLINE", "", "BURNLINE"},
                 {"BURNVIEW", "CommonAppPath=$APPPATH/Logs\r\n", "/Logs"},
                 {"BURNLINE", "CommonAppPath=\r\n", "BURNLINE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.line);
        TestSite site(c.program);
        QByteArray ini = shared;
        ASSERT_TRUE(ini.contains("[PATH]\r\n"));
        // The line goes right after the [PATH] header of the file the first program wrote.
        ini.replace("[PATH]\r\n", QByteArray("[PATH]\r\n") + c.line);
        site.writeIni(ini);
        ASSERT_TRUE(site.start().ok);
        // A leading '/' marks a folder below the program's AppPath; anything else is below the
        // shared CommonfilePath.
        const QString expected = c.expected[0] == '/' ? JoinPath(paths().AppPath, QString(c.expected).mid(1))
                                                      : JoinPath(common, c.expected);
        EXPECT_EQ(paths().CommonAppPath, expected);
        // The file holds a CommonAppPath line only when the configuration had one; the derived own
        // folder is never added.
        EXPECT_EQ(text(site.iniBytes()).count("CommonAppPath"), QByteArray(c.line).isEmpty() ? 0 : 1);
    }
}
