// burnline STRANG_ID: the acquisition program of one test strand.
#include <window/foanlagenstatus.h>

#include <QApplication>
#include <data/dmhtrb.h>
#include <data/shared.h>
#include <qzlib/dialogs.h>
#include <qzlib/fil.h>
#include <qzlib/gui.h>
#include <qzlib/init.h>
#include <strand/dmstore.h>
#include <strand/link.h>
#include <strandlive/publisher.h>
#include <trail/outages.h>
#include <trail/queue.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationDisplayName(QStringLiteral(HTRB_PRODUCT_NAME));
    qz::QZInitGui(argc, argv);
    htrb::LoadSharedLists(burnline::LoadEventNames);

    // The window comes first; its creation only prepares the strand's order query.
    burnline::Strand strand;
    burnline::TFoAnlagenstatus window(strand);
    if (!strand.create(qz::program().args)) {
        // No strand to run: the message stays in view a moment, then the program ends.
        QObject::connect(&strand, &burnline::Strand::terminateRequested, &app, [&app] { app.exit(1); });
        return app.exec();
    }
    htrb::SetOrderListQuery(burnline::Strand::OrderListQuery());
    htrb::SetOrderListStrand(strand.ident());

    htrb::TDMhtrb dm;
    // A database that is not there at the start is waited for, as during an outage: the records
    // stay in the controller until it is.
    dm.setWaitForDatabase(true);
    try {
        dm.DataModuleCreate();
    } catch (const htrb::fb::Error& e) {
        qz::RunDialog(
            {qz::DialogKind::Error, QStringLiteral(HTRB_PRODUCT_NAME), e.serverText() + "\n" + e.sqlText()});
        return 1;
    }
    burnline::DataModuleStore store(dm);
    strand.attachStore(&store);
    burnline::LivePublisher live(strand, {[&dm] { return dm.databaseAvailable(); },
                                          [&dm]() -> htrb::fb::Connection& { return dm.htrbDB(); }});
    QObject::connect(&live, &burnline::LivePublisher::alertNoted, &window,
                     &burnline::TFoAnlagenstatus::showAlert);
    // The operator's commands go into the change trail; while the database is away they wait in a file.
    htrb::trail::Queue trail(qz::JoinPath(qz::paths().Datapath, "Protokoll_" + strand.ident() + ".txt"),
                             dm.htrbDB().params());
    QObject::connect(
        &strand.run(), &burnline::RunControl::commanded, [&](const QString& command, const QString& messnr) {
            htrb::trail::Entry entry = htrb::trail::MakeEntry(htrb::trail::Kind::Command, command, messnr);
            entry.strand = strand.ident();
            trail.record(entry);
        });
    // Outages of the controller link and of the database go into the trail with the times they began
    // and ended; those of the database wait in the spool file until it is back.
    htrb::trail::OutageRecorder outages(trail, strand.ident(),
                                        [&strand] { return strand.currentOrder().MESSNR; });
    QObject::connect(&strand.link(), &burnline::Link::onlineChanged,
                     [&outages](bool up) { outages.linkChanged(up); });
    dm.onAvailabilityChanged = [&outages](bool up) { outages.databaseChanged(up); };
    window.refresh();
    qz::QuitOnTerminationSignals();
    window.show();
    const int code = app.exec();
    dm.onAvailabilityChanged = nullptr; // the recorder goes before the data module
    return code;
}
