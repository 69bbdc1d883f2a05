// The operator's commands reach the change trail through the trail queue, in the order given, with the
// order they concern; a database outage meanwhile loses none.
#include "harness.h"

#include <trail/queue.h>

#include <QFile>
#include <QTemporaryDir>

using namespace strandtest;
using burnline::RunControl;

namespace {

QStringList commandsInTrail(htrb::fb::Connection& c) {
    QStringList out;
    for (const QVariantList& row :
         Rows(c, "SELECT FELD, MESSNR, STRANG FROM PROTOKOLL WHERE ART = 'BEFEHL' ORDER BY ID"))
        out << row[0].toString() + "|" + row[1].toString() + "|" + row[2].toString();
    return out;
}

} // namespace

TEST(StrandTrail, RunCommandsAreRecordedAlsoWhenTheDatabaseIsAwayMeanwhile) {
    StrandSite s;
    const int key = s.addOrder();
    s.start();
    ASSERT_TRUE(s.waitOnline());
    QTemporaryDir spoolDir;
    const QString spool = spoolDir.filePath("Protokoll.txt");
    auto trail = std::make_unique<htrb::trail::Queue>(spool, s.db.params(), std::chrono::milliseconds(50));
    QObject::connect(&s.run(), &RunControl::commanded, [&](const QString& command, const QString& messnr) {
        htrb::trail::Entry e = htrb::trail::MakeEntry(htrb::trail::Kind::Command, command, messnr);
        e.strand = s.strand->ident();
        trail->record(e);
    });

    s.run().select("T-0001");
    s.run().start();
    ASSERT_TRUE(WaitFor([&] { return s.reported().orderKey == key && s.reported().order == sim::Running; }));
    s.run().stopNow();
    ASSERT_TRUE(WaitFor([&] { return s.reported().order == sim::StoppedByUser; }));
    ASSERT_TRUE(trail->waitWritten(std::chrono::seconds(60)));

    // The queue's database goes away; the next commands wait in the spool. (A queue holds its spool
    // file while it lives: the old one goes first, as when a program ends and the next one starts.)
    trail.reset();
    trail = std::make_unique<htrb::trail::Queue>(
        spool,
        [&] {
            htrb::fb::ConnectParams away = s.db.params();
            away.database = spoolDir.filePath("nicht-da.fdb");
            return away;
        }(),
        std::chrono::milliseconds(50));
    s.run().continueRun();
    ASSERT_TRUE(WaitFor([&] { return s.reported().order == sim::Running; }));
    s.run().stopNow();
    ASSERT_TRUE(WaitFor([&] { return s.reported().order == sim::StoppedByUser; }));
    s.run().logOff();
    ASSERT_TRUE(WaitFor([&] { return s.reported().orderKey == 0 && !s.run().loggingOff(); }));
    EXPECT_EQ(trail->pending(), 3);
    EXPECT_TRUE(QFile::exists(spool));

    // Back: a program started later writes what was held back.
    trail.reset();
    trail = std::make_unique<htrb::trail::Queue>(spool, s.db.params(), std::chrono::milliseconds(50));
    ASSERT_TRUE(trail->waitWritten(std::chrono::seconds(60)));
    const QString strand = s.strand->ident();
    QStringList expected;
    for (const char* command : {"Laden und Starten", "Stopp", "Weiter", "Stopp", "Abmelden"})
        expected << QString::fromUtf8(command) + "|T-0001|" + strand;
    EXPECT_EQ(commandsInTrail(s.conn), expected);
}
