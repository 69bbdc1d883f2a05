/*
 * Wires the windowed parts around the library start-up and turns SIGTERM and SIGINT into an
 * orderly quit: the handler only writes a byte to a pipe, and a notifier on the pipe's read end
 * closes all windows and quits from the event loop.
 */
#include "qzlib/gui.h"

#include "qzlib/eingabe.h"
#include "qzlib/init.h"
#include "qzlib/lang.h"
#include "qzlib/msgwindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qz {

void InstallGuiServices() {
    SetDialogHandler(ShowEingabe);
    InstallMessageWindow();
}

void QZInitGui(int argc, char** argv) {
    SetDialogHandler(ShowEingabe); // start-up failures are shown as boxes
    StartupOptions extra;
    // Without a primary screen the screen area is left unset.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        extra.screenArea = screen->availableGeometry().size();
    QZInit(argc, argv, extra);
    InstallFrameworkTexts(); // after the start-up: the language directory and DebugModus are known
    InstallMessageWindow();
}

#ifdef Q_OS_UNIX
namespace {
int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1); // the only safe thing to do here
}
} // namespace
#endif

void QuitOnTerminationSignals() {
#ifdef Q_OS_UNIX
    // The pipe and notifier are made once; each later call only reinstalls the handlers, so a call
    // after the database attach takes the signals back.
    if (g_signalPipe[0] < 0) {
        if (::pipe(g_signalPipe) != 0) return;
        ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
            char byte;
            [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
    }
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
#endif
}

} // namespace qz
