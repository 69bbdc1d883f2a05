#include "qzlib/gui.h"

#include "qzlib/eingabe.h"
#include "qzlib/init.h"
#include "qzlib/msgwindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace qz {

void InstallGuiServices() {
    SetDialogHandler(ShowEingabe);
    InstallMessageWindow();
}

void QZInitGui(int argc, char** argv) {
    SetDialogHandler(ShowEingabe); // start-up failures are shown as boxes
    StartupOptions extra;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) extra.screenArea = screen->availableGeometry().size();
    QZInit(argc, argv, extra);
    InstallMessageWindow();
}

} // namespace qz
