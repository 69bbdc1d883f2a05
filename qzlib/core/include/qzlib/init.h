#pragma once
// Program start-up (QZInit): identity, single instance, formats, directories, configuration.
#include <QSize>
#include <QString>
#include <QStringList>

namespace qz {

// Process-wide paths, held without trailing separator.
struct Paths {
    QString AppPath, QZSOFTPath, Configpath;
    QString Datapath, Exportpath, CommonfilePath, CommonAppPath, Reportspath, Scriptspath, Temppath,
        Defaultspath, Resourcepath, Ramdiskpath, Archivpath, Screenshots;
};
Paths& paths();

// Process-wide settings and identity.
struct Program {
    QString AppIdent;
    QStringList args; // command-line arguments without the program name
    QString Produkinfo;
    bool IdeRunning = false;
    bool DebugModus = false;
    bool COM_Logging = true;
    double ticksPerMicrosecond = 1000.0;
    QString Version, KundenProgrammHeader, Projekt, OemLogo;
    int Hintdauer = 5000;
};
Program& program();

// Set when a program begins to close: silences the message window and the log.
bool ShuttingDown();
void SetShuttingDown(bool on);

struct StartupOptions {
    QString executablePath;   // full path of the program file
    QString currentDirectory; // working directory at start
    QStringList args;         // arguments without the program name
    QString productName;      // version resource equivalents
    QString fileVersion;
    bool singleInstance = true;   // tests that start several "programs" in one process switch it off
    QSize screenArea{1920, 1080}; // work area of the screen, filled in by the ui library
};

struct StartupResult {
    bool ok = true;
    QString error;      // the German failure text shown before the process ends
    bool shown = false; // the user already saw a dialog for it (Abort chosen)
};

// Runs the whole start-up sequence. Fatal failures are returned, not acted on.
StartupResult QZStartup(const StartupOptions& options);
// Program entry: QZStartup with the real process values; a fatal failure shows its box and ends.
void QZInit(int argc, char** argv, const StartupOptions& extra = {});
void QZShutdown();

// Reads the PATH keys and the program settings (part of start-up, callable again by tests).
StartupResult PathInit(const StartupOptions& options);

} // namespace qz
