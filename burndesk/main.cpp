// burndesk: the launcher bar across the top of the screen and the order editor.
#include "burndesk/fomain.h"
#include "burndesk/fovorgaben.h"
#include "data/dmhtrb.h"
#include "data/shared.h"

#include <qzlib/dialogs.h>
#include <qzlib/gui.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // the bar ends the program itself, after its closing steps
    qz::QZInitGui(argc, argv);
    htrb::LoadSharedLists();

    htrb::TDMhtrb dm;
    htrb::desk::TFoMain main(htrb::Shared().Strands, htrb::Shared().AnzahlStraenge);
    htrb::desk::TFoVorgabenMessreihe editor(dm);
    main.onVorgaben = [&] {
        try {
            if (dm.Auftraege().isOpen()) dm.Auftraege().refresh();
        } catch (const htrb::fb::Error&) {
        }
        editor.exec();
    };
    main.backupDatabase = [&] { return dm.connectParams(); };
    main.onCloseDatasets = [&] {
        dm.Auftraege().close();
        dm.Messdaten().close();
    };
    try {
        dm.DataModuleCreate();
    } catch (const htrb::fb::Error& e) {
        qz::RunDialog({qz::DialogKind::Error, "HTRB 519 Admin", e.serverText() + "\n" + e.sqlText()});
    }
    qz::QuitOnTerminationSignals();
    main.show();
    return app.exec();
}
