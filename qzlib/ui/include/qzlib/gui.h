#pragma once
// Start-up of a program with windows: the library start-up plus the message window and dialogs.
namespace qz {
// Call once after the QApplication exists. A fatal start-up failure shows its box and ends.
void QZInitGui(int argc, char** argv);
// Installs the windowed dialog handler and message window (done by QZInitGui; tests may call it).
void InstallGuiServices();
// SIGTERM and SIGINT close the windows and leave the event loop, so a program ended by its launcher
// or by the demo runs its normal close sequence. Call after the database is attached: its client
// library installs handlers of its own that would otherwise swallow these signals.
void QuitOnTerminationSignals();
} // namespace qz
