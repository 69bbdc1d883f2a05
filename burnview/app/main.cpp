// burnview: "HTRB 519 Auswertung", the evaluation program; with "--bericht MESSNR DATEI.pdf" it
// writes the test report of an order without a window.
#include "reportcommand.h"
#include "view/foachse.h"
#include "view/foauswertung.h"
#include "view/fochartsettings.h"
#include "view/forohdaten.h"

#include <QApplication>
#include <data/dmhtrb.h>
#include <data/shared.h>
#include <qzlib/dialogs.h>
#include <qzlib/gui.h>

int main(int argc, char** argv) {
    // The report call is detected from argv before QApplication exists, because the offscreen
    // platform has to be chosen in the environment before the application object is built; the
    // report returns before the GUI set-up and shared lists of this path.
    const bool report = burnview::ReportRequested(argc, argv);
    if (report) burnview::PrepareReportPlatform();
    QApplication app(argc, argv);
    app.setApplicationDisplayName(QStringLiteral("HTRB 519 Auswertung"));
    if (report) return burnview::RunReportCommand(argc, argv);
    qz::QZInitGui(argc, argv);
    htrb::LoadSharedLists();

    htrb::TDMhtrb dm;
    try {
        dm.DataModuleCreate();
    } catch (const htrb::fb::Error& e) {
        qz::RunDialog({qz::DialogKind::Error, QStringLiteral("HTRB 519 Auswertung"),
                       e.serverText() + "\n" + e.sqlText()});
        return 1;
    }
    htrb::view::TFoRohdaten rohdaten;
    htrb::view::TFoAchse axisDialog;
    htrb::view::TFoChartSettings settingsDialog;
    // The three dialogs are declared before the main window and passed by pointer, so they are
    // destroyed after it.
    htrb::view::TFoAuswertung main(dm, &rohdaten, &axisDialog, &settingsDialog);
    qz::QuitOnTerminationSignals();
    main.show();
    return app.exec();
}
