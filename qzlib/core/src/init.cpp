/*
 * Runs the program's start in a fixed order. The program's identity is taken from the executable
 * name, then come the product line, the single-instance lock, German number formats, and the
 * directories, taken from the current directory or the executable's. Then KALMERON.INI is opened,
 * and the PATH keys and program settings are read. A step that must stop the start throws Fatal
 * with the text for the user; QZStartup turns it into a StartupResult, and QZInit shows that text
 * unless a dialog already did, then exits. Paths and Program are process-wide objects filled here,
 * and QZShutdown later closes the log and the configuration and drops the instance lock.
 */
#include "qzlib/init.h"

#include "qzlib/dialogs.h"
#include "qzlib/fil.h"
#include "qzlib/ini.h"
#include "qzlib/lang.h"
#include "qzlib/log.h"
#include "qzlib/str.h"
#include "qzlib/texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace qz {

// A function-local static, built on first call, so every caller shares the one Paths object.
Paths& paths() {
    static Paths p;
    return p;
}

Program& program() {
    static Program p;
    return p;
}

namespace {
// Read and set from any thread through ShuttingDown and SetShuttingDown.
std::atomic<bool> g_shuttingDown{false};
// Holds the instance lock for the life of the process; only QZShutdown resets it, which releases
// the lock.
std::unique_ptr<QLockFile> g_instanceLock;

// Thrown by the startup steps; the text becomes StartupResult.error.
struct Fatal {
    QString text;
};

QString lockDirectory() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Falls back to the temporary directory when the platform gives no runtime location.
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

// The single-instance rule: only a start without arguments is refused when the program runs already.
void claimInstance(const StartupOptions& o) {
    if (!o.singleInstance) return;
    // A lock left by a crashed process is stale (its owner is gone) and taken over.
    auto lock =
        std::make_unique<QLockFile>(JoinPath(lockDirectory(), "htrb-" + program().AppIdent + ".lock"));
    lock->setStaleLockTime(0);
    // One attempt without waiting; on success the lock is kept globally, otherwise the local lock
    // object is dropped on return.
    if (lock->tryLock(0)) {
        g_instanceLock = std::move(lock);
        return;
    }
    // Any failure other than "held by another process", such as a permission error, is fatal even
    // for a start with arguments.
    if (lock->error() != QLockFile::LockFailedError) throw Fatal{LoadResString(rsFehlerApphandle)};
    // With arguments the start goes on without the lock, so g_instanceLock stays empty and a
    // second instance runs beside the first.
    if (o.args.isEmpty()) throw Fatal{program().AppIdent + LoadResString(rsLaeuftBereits)};
}

void setRegionalFormats() {
    // Formats go back to their defaults here; readProgramSettings later replaces the separators
    // from the configuration.
    formats() = Formats{};
    QLocale german(QLocale::German, QLocale::Germany);
    // Numbers are written without a thousands separator, e.g. 1234,5 and not 1.234,5.
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(german);
}

// Chops characters up to the last separator, then the separator itself, e.g. "C:\QZSOFT\App" gives
// "C:\QZSOFT"; a path with no separator gives an empty string.
QString stripLastComponent(const QString& path) {
    QString p = path;
    while (!p.isEmpty() && !p.endsWith(QDir::separator()))
        p.chop(1);
    if (!p.isEmpty()) p.chop(1);
    return p;
}

void setDirectories(const StartupOptions& o) {
    Paths& p = paths();
    QString app = NativePath(o.currentDirectory);
    // A current directory under 4 characters, such as "C:\" or "/", is replaced by the
    // executable's directory.
    if (app.size() < 4) app = NativePath(QFileInfo(o.executablePath).absolutePath());
    // Trailing separators are removed, but a one-character path such as "/" is kept.
    while (app.size() > 1 && app.endsWith(QDir::separator()))
        app.chop(1);
    if (app.isEmpty()) throw Fatal{"Fehler : AppPath=" + app};
    p.AppPath = app;
    p.QZSOFTPath = stripLastComponent(app);
    // A parent of under 2 characters, e.g. the empty result for "/opt", falls back to the
    // application directory itself.
    if (p.QZSOFTPath.size() < 2) p.QZSOFTPath = app;
    // The test is a case-sensitive substring match anywhere in the path.
    if (app.contains(QLatin1String("Desktop"))) throw Fatal{LoadResString(rsStartpfadDesktop)};
    p.Configpath = JoinPath(app, "Config");
    if (!QDir().mkpath(p.Configpath)) throw Fatal{LoadResString(rsFehlerConfigpath)};
    // Published as variables only after the Config directory exists.
    SetVar("PATH.Configpath", p.Configpath);
    SetVar("PATH.AppPath", p.AppPath);
    SetVar("PATH.QZSOFTPath", p.QZSOFTPath);
}

void openConfiguration(StartupResult& result) {
    const QString file = JoinPath(paths().Configpath, "KALMERON.INI");
    // The shared configuration is bound to the file before the existence check, so an ignored
    // missing file still leaves it pointing there.
    IniReset(file);
    if (!QFileInfo::exists(file)) {
        const DialogResult r =
            RunDialog({DialogKind::AbortIgnore, QString(), LoadResString(rsIniNichtGefunden)});
        // Only Ignore continues; shown is set so QZInit shows no second dialog for this abort.
        if (r.answer != DialogAnswer::Ignore) {
            result.ok = false;
            result.shown = true;
            return;
        }
    }
    // The file is loaded into a throwaway MemIni only to see whether it can be read; a failed load
    // is fatal.
    MemIni probe;
    if (!probe.load(file)) throw Fatal{LoadResString(rsFehlerInIniFile)};
    IniOpen();
}

void setProductLine(const StartupOptions& o) {
    // A product name that is only whitespace falls back to AppIdent.
    const QString product = o.productName.trimmed().isEmpty() ? program().AppIdent : o.productName;
    program().Produkinfo = product + " (build " + o.fileVersion + " kalmeron elektronik)";
    SetVar("PROGRAMM.Produkinfo", program().Produkinfo);
}

// One row of the PATH section: the key, the Paths member that receives the value, and a default
// built from the paths set so far.
struct PathKey {
    const char* key;
    QString Paths::*member;
    QString (*def)(const Paths&);
    // The default differs per program: it is not written into the shared configuration, where
    // the first program's value would become every program's.
    bool perProgram = false;
};

// Order matters: the CommonAppPath default reads CommonfilePath, which the row before sets.
// Ramdiskpath defaults to the same Data directory as Datapath.
const PathKey kPathKeys[] = {
    {"Datapath", &Paths::Datapath, [](const Paths& p) { return JoinPath(p.AppPath, "Data"); }},
    {"Exportpath", &Paths::Exportpath, [](const Paths& p) { return JoinPath(p.AppPath, "Export"); }},
    {"CommonfilePath", &Paths::CommonfilePath,
     [](const Paths& p) { return JoinPath(p.QZSOFTPath, "Gemeinsame Dateien"); }},
    {"CommonAppPath", &Paths::CommonAppPath,
     [](const Paths& p) { return JoinPath(p.CommonfilePath, program().AppIdent); }, true},
    {"Reportspath", &Paths::Reportspath, [](const Paths& p) { return JoinPath(p.AppPath, "Reports"); }},
    {"Scriptspath", &Paths::Scriptspath, [](const Paths& p) { return JoinPath(p.AppPath, "Scripts"); }},
    {"Temppath", &Paths::Temppath, [](const Paths& p) { return JoinPath(p.AppPath, "Temp"); }},
    {"Defaultspath", &Paths::Defaultspath, [](const Paths& p) { return JoinPath(p.AppPath, "Defaults"); }},
    {"Resourcepath", &Paths::Resourcepath, [](const Paths& p) { return JoinPath(p.AppPath, "Resource"); }},
    {"Ramdiskpath", &Paths::Ramdiskpath, [](const Paths& p) { return JoinPath(p.AppPath, "Data"); }},
    {"Archivpath", &Paths::Archivpath, [](const Paths& p) { return JoinPath(p.AppPath, "Archiv"); }},
    {"Screenshots", &Paths::Screenshots, [](const Paths& p) { return JoinPath(p.AppPath, "Screenshots"); }},
};

void readPathKeys() {
    Paths& p = paths();
    for (const PathKey& k : kPathKeys) {
        QString value = IniReadExpanded("PATH", k.key, k.perProgram ? QString() : k.def(p));
        // An empty stored value also gets the default, including for perProgram keys, whose read
        // passed no default.
        if (value.isEmpty()) value = k.def(p);
        value = NativePath(value);
        while (value.size() > 1 && value.endsWith(QDir::separator()))
            value.chop(1);
        p.*k.member = value;
        SetVar(QStringLiteral("PATH.") + k.key, value);
        // Paths starting with two backslashes (network shares) and paths without any separator are
        // not created; for any other path a failed creation is fatal.
        const bool network = value.startsWith(QLatin1String("\\\\"));
        if (!network && value.contains(QDir::separator()) && !QDir().mkpath(value))
            throw Fatal{LoadResString(rsVerzeichnisNichtErstellt)};
    }
}

QChar charFromCode(int code, QChar fallback) {
    // Codes 1 to 255 become QChar(code) as a Unicode value; 0, negative or larger codes keep the
    // fallback, e.g. 59 gives ';' and 300 keeps the old separator.
    return code > 0 && code < 256 ? QChar(code) : fallback;
}

void readProgramSettings(const StartupOptions& o) {
    Program& prog = program();
    Formats& f = formats();
    prog.DebugModus = IniReadBool("PROGRAMM", "DebugModus", false);
    prog.COM_Logging = IniReadBool("PROGRAMM", "COM_Logging", true);
    f.decimalSeparator =
        charFromCode(IniReadInteger("Programm", "CSV_Kommazeichen_Wert", f.decimalSeparator.unicode()),
                     f.decimalSeparator);
    f.listSeparator = charFromCode(
        IniReadInteger("Programm", "CSV_Trennzeichen_Wert", f.listSeparator.unicode()), f.listSeparator);
    // The results of these reads are not kept here.
    IniReadBool("PROGRAMM", "DebugSQL", false);
    IniReadInteger("PROGRAMM", "Default_NKStellen", 4);
    IniReadBool("PROGRAMM", "Fullscreen", true);
    IniReadInteger("PROGRAMM", "Screen_Height_Max", o.screenArea.height());
    IniReadInteger("PROGRAMM", "Screen_Width_Max", o.screenArea.width());
    IniReadString("Programm", "CSV_Dateierweiterung", "csv");
    IniReadString("Programm", "MyDatetimeFormat", "DD.MM.YYYY hh:mm:ss");
    IniReadBool("PROGRAMM", "Testmodus", false);
    // The default entries are written only when the option is on and the section is missing, so
    // entries already there are never overwritten.
    if (IniReadBool("PROGRAMM", "UseExterneProgramme", false) && !IniSectionExists("ExterneProgramme")) {
        IniWriteString("ExterneProgramme", "MS-Word", "C:\\Programme\\Microsoft Office\\Office\\WINWORD.exe");
        IniWriteString("ExterneProgramme", "MS-Word_PATH", "C:\\Programme\\Microsoft Office\\Office");
        IniWriteString("ExterneProgramme", "MS-EXCEL", "C:\\Programme\\Microsoft Office\\Office\\EXCEL.exe");
        IniWriteString("ExterneProgramme", "MS-EXCEL_PATH", "C:\\Programme\\Microsoft Office\\Office");
    }
}

QString readPlaceholder(const char* key) {
    // "_" as the default and as a stored value both mean no value and give an empty string.
    const QString v = IniReadString("Programm", key, "_");
    return v == QLatin1String("_") ? QString() : v;
}

struct WordKey {
    const char* key;
    QString Formats::*member;
    const char* def;
};
const WordKey kWordKeys[] = {
    {"fail_String", &Formats::failWord, "fail"},
    {"Pass_String", &Formats::passWord, "pass"},
    {"Inaktiv_String", &Formats::inactiveWord, "inaktiv"},
    {"Aktiv_String", &Formats::activeWord, "aktiv"},
    {"False_String", &Formats::falseWord, "false"},
    {"True_String", &Formats::trueWord, "true"},
    {"Falsch_String", &Formats::neinWord, "nein"},
    {"Wahr_String", &Formats::jaWord, "ja"},
    {"aus_String", &Formats::ausWord, "aus"},
    {"ein_String", &Formats::einWord, "ein"},
};

// Runs outside PathInit's try blocks: a Fatal from here reaches QZStartup's handler.
void readUnguardedSettings() {
    Program& prog = program();
    prog.Version = IniReadString("Programm", "Version", QString());
    prog.KundenProgrammHeader = readPlaceholder("KundenProgrammHeader");
    prog.Projekt = readPlaceholder("Projekt");
    prog.OemLogo = IniReadExpanded("Programm", "OemLogo", QString());
    prog.Hintdauer = IniReadInteger("Programm", "Hintdauer", 5000);
    for (const WordKey& w : kWordKeys)
        formats().*w.member = IniReadString("String_Constants", w.key, w.def);
    formats().localizedBoolean = IniReadBool("Programm", "Localized_Boolean", true);
}

struct SystemFolder {
    const char* name;
    QStandardPaths::StandardLocation location;
    bool known; // false: no equivalent on this platform, the variable stays empty
};
// For rows marked false the location is never asked for; their variable is published empty.
const SystemFolder kSystemFolders[] = {
    {"CommonFiles", QStandardPaths::GenericDataLocation, false},
    {"ProgramFiles", QStandardPaths::ApplicationsLocation, false},
    {"Windows", QStandardPaths::TempLocation, false},
    {"WindowsSystem", QStandardPaths::TempLocation, false},
    {"WindowsTemp", QStandardPaths::TempLocation, true},
    {"DesktopFolder", QStandardPaths::DesktopLocation, true},
    {"ProgramsFolder", QStandardPaths::ApplicationsLocation, true},
    {"PersonalFolder", QStandardPaths::DocumentsLocation, true},
    {"FavoritesFolder", QStandardPaths::HomeLocation, false},
    {"StartupFolder", QStandardPaths::HomeLocation, false},
    {"RecentFolder", QStandardPaths::HomeLocation, false},
    {"SendToFolder", QStandardPaths::HomeLocation, false},
    {"StartmenuFolder", QStandardPaths::ApplicationsLocation, true},
    {"DesktopDirectoryFolder", QStandardPaths::DesktopLocation, true},
    {"NethoodFolder", QStandardPaths::HomeLocation, false},
    {"FontsFolder", QStandardPaths::FontsLocation, true},
    {"CommonStartmenuFolder", QStandardPaths::ApplicationsLocation, false},
    {"CommonProgramsFolder", QStandardPaths::ApplicationsLocation, false},
    {"CommonStartupFolder", QStandardPaths::HomeLocation, false},
    {"CommonDesktopdirectoryFolder", QStandardPaths::DesktopLocation, false},
    {"CommonAppdataFolder", QStandardPaths::GenericConfigLocation, false},
    {"AppdataFolder", QStandardPaths::GenericDataLocation, true},
    {"PrinthoodFolder", QStandardPaths::HomeLocation, false},
    {"CommonFavoritesFolder", QStandardPaths::HomeLocation, false},
    {"TemplatesFolder", QStandardPaths::TemplatesLocation, true},
    {"InternetCacheFolder", QStandardPaths::GenericCacheLocation, true},
    {"CookiesFolder", QStandardPaths::HomeLocation, false},
    {"HistoryFolder", QStandardPaths::HomeLocation, false},
    {"ProfileFolder", QStandardPaths::HomeLocation, true},
};

void setSystemPathVariables(const StartupOptions& o) {
    SetVar("SystemPath.Current", NativePath(o.currentDirectory));
    for (const SystemFolder& f : kSystemFolders) {
        const QString path = f.known ? NativePath(QStandardPaths::writableLocation(f.location)) : QString();
        SetVar(QStringLiteral("SystemPath.") + f.name, path);
    }
}
} // namespace

bool ShuttingDown() {
    return g_shuttingDown.load();
}
void SetShuttingDown(bool on) {
    g_shuttingDown.store(on);
}

// A Fatal from the PATH keys ends the start with its text, not yet shown. Any exception from the
// program settings only shows an error dialog, and the start goes on with what had been read.
StartupResult PathInit(const StartupOptions& o) {
    StartupResult result;
    try {
        readPathKeys();
    } catch (const Fatal& f) {
        return {false, f.text};
    }
    try {
        readProgramSettings(o);
    } catch (...) {
        RunDialog({DialogKind::Error, QString(), LoadResString(rsFehlerPathInit)});
    }
    readUnguardedSettings();
    setSystemPathVariables(o);
    return result;
}

StartupResult QZStartup(const StartupOptions& o) {
    StartupResult result;
    try {
        using Clock = std::chrono::steady_clock;
        // Ticks per microsecond from the steady clock's period, e.g. a nanosecond period
        // (1/1000000000) gives 1000.
        program().ticksPerMicrosecond = double(Clock::period::den) / Clock::period::num / 1e6;
        SetShuttingDown(false);
        program().IdeRunning = false;
        program().args = o.args;
        // Must come first: the product line and the instance lock's file name both use AppIdent.
        program().AppIdent = MakeIdent(QFileInfo(o.executablePath).completeBaseName());
        if (program().AppIdent.isEmpty()) throw Fatal{LoadResString(rsFehlerInProgrammname)};
        setProductLine(o);
        claimInstance(o);
        setRegionalFormats();
        setDirectories(o);
        openConfiguration(result);
        // A false result here means the user aborted at the missing-file dialog, which has been
        // shown already.
        if (!result.ok) return result;
        const StartupResult pathResult = PathInit(o);
        if (!pathResult.ok) return pathResult;
        IniClose();
    } catch (const Fatal& f) {
        // Only Fatal is caught; other exceptions leave QZStartup.
        result = {false, f.text};
    }
    return result;
}

void QZInit(int argc, char** argv, const StartupOptions& extra) {
    StartupOptions o = extra;
    o.executablePath = QCoreApplication::applicationFilePath();
    if (o.executablePath.isEmpty() && argc > 0) o.executablePath = QString::fromLocal8Bit(argv[0]);
    o.currentDirectory = QDir::currentPath();
    if (o.productName.isEmpty()) o.productName = QStringLiteral(HTRB_PRODUCT_NAME);
    if (o.fileVersion.isEmpty()) o.fileVersion = QStringLiteral(HTRB_FILE_VERSION);
    // The arguments always come from argv[1] onward; any args passed in extra are discarded.
    o.args.clear();
    for (int i = 1; i < argc; ++i)
        o.args << QString::fromLocal8Bit(argv[i]);
    const StartupResult r = QZStartup(o);
    if (r.ok) return;
    if (!r.shown) RunDialog({DialogKind::Error, QString(), r.error});
    // Ends the process at once, without static destructors or atexit handlers.
    std::_Exit(1);
}

void QZShutdown() {
    // The log closes first, then the configuration is released, and the instance lock is freed
    // last.
    CloseLog();              // the remaining queue is written and the file closed
    IniReset(IniFileName()); // released without writing: every write has flushed already
    g_instanceLock.reset();
}

} // namespace qz
