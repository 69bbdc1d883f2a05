#pragma once
// "burnview --bericht MESSNR DATEI.pdf [--erstellt-von NAME] [--freigegeben-von NAME] [--kriterien SATZ]":
// the test report of one order without a window, for scripts and nightly jobs. Runs on the offscreen
// platform, so it needs no display.
#include <QStringList>

namespace burnview {

// True when the arguments ask for the report (before the application object exists).
bool ReportRequested(int argc, char** argv);
// Selects the offscreen platform for the report, whatever the environment says.
void PrepareReportPlatform();

// Exit codes of the report command.
enum ReportExit { Written = 0, StartFailed = 1, BadCall = 2, NoDatabase = 3, NoOrder = 4, NotWritten = 5 };

// Runs the report with the program's arguments; messages go to stderr, the result line to stdout.
int RunReportCommand(int argc, char** argv);

} // namespace burnview
