// A whole run against the simulated controller and a real database, clean and with faults: every
// record the controller made reaches MESSDATEN exactly once (or, while the database refuses, a dump
// file), and the order's run state follows the controller.
#include "harness.h"

#include <data/dump.h>
#include <protocol/fields.h>
#include <protocol/record.h>
#include <qzlib/fil.h>
#include <qzlib/init.h>
#include <records/datetime.h>

#include <QDirIterator>
#include <set>

using namespace strandtest;

namespace {

// One run of the parameterised test; the fields after faults are filled by position in the
// instantiation below, so their order must stay as it is.
struct RunCase {
    const char* name;
    sim::LinkFaults faults;
    // Spent by the hook: each drop is armed after a "Z;" is sent and counted only when the
    // SocketError arrives, and the test later expects exactly this many new connections.
    int drops = 0;         // connection dropped instead of a status answer, this many times
    bool dbOutage = false; // the database refuses while records 4 … arrive
    bool restart = false;  // the program ends abruptly after record 5 and starts again
    bool logOff = false;   // "Abmelden" once the controller has finished
};

// Sets only splitAnswers on otherwise default faults.
sim::LinkFaults split() {
    sim::LinkFaults f;
    f.splitAnswers = true;
    return f;
}
// Together with the 400 ms timeout noted below, some answers arrive after their wait has ended, so
// late frames meet later requests.
sim::LinkFaults delayed() {
    sim::LinkFaults f;
    f.delayEvery = 9;
    f.delayMs = 700; // past the 400 ms timeout
    return f;
}

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& os, const RunCase& c) {
    return os << c.name;
}

// Record answers as they arrived on the wire, by record number.
std::map<int, protocol::RecordAnswer> RecordsOnWire(const QByteArray& wire) {
    // Splits the received bytes at '#', decodes what follows the last 'D' of each piece, and keys
    // the result by record number; a number seen twice keeps the answer decoded last.
    std::map<int, protocol::RecordAnswer> records;
    for (const QByteArray& piece : wire.split('#')) {
        // The last 'D' is taken so that a record answer glued behind other text in one piece is
        // still found; pieces without any 'D' are skipped.
        const qsizetype d = piece.lastIndexOf('D');
        if (d < 0) continue;
        const QByteArray body = piece.mid(d + 1);
        // Bodies with fewer fields than a full record are skipped rather than decoded.
        if (protocol::FieldList(body).count() < protocol::kRecordFieldCount) continue;
        const protocol::RecordAnswer a = protocol::DecodeRecordAnswer(body);
        records[a.number] = a;
    }
    return records;
}

// Reads record numbers back from dump file names, e.g. key 7 and "…/F7-12.txt": last path section
// "F7-12.txt", mid(3) gives "12.txt", chopped(4) gives 12.
std::set<int> DumpedRecords(int key) {
    std::set<int> numbers;
    const QString prefix = QStringLiteral("F%1-").arg(key);
    QDirIterator it(qz::paths().Temppath, {prefix + "*.txt"});
    while (it.hasNext())
        numbers.insert(it.next().section('/', -1).mid(prefix.size()).chopped(4).toInt());
    return numbers;
}

class StrandRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(StrandRun, EveryControllerRecordIsStoredOnceAndTheOrderFollowsTheController) {
    const RunCase& c = GetParam();
    StrandSite s;
    // The table, exception and triggers form a switch: while OUTAGE holds a row, every insert or
    // update on MESSDATEN and AUFTRAEGE fails, so the database refuses writes without being shut
    // down.
    Exec(s.conn, "CREATE TABLE OUTAGE (X INTEGER)");
    Exec(s.conn, "CREATE EXCEPTION DB_OUTAGE 'Datenbank nicht erreichbar'");
    for (const char* table : {"MESSDATEN", "AUFTRAEGE"})
        Exec(s.conn, QStringLiteral("CREATE TRIGGER %1_OUTAGE FOR %1 ACTIVE BEFORE INSERT OR UPDATE AS BEGIN "
                                    "IF (EXISTS (SELECT 1 FROM OUTAGE)) THEN EXCEPTION DB_OUTAGE; END")
                         .arg(table));
    const int key = s.addOrder();
    s.server->setLinkFaults(c.faults);

    QByteArray wire;
    // dropArmed keeps a single drop in force until its socket error has been seen.
    int dropsLeft = c.drops;
    bool dropArmed = false;
    // Connects to the strand object current at the time of the call, so it is called again after
    // the restart's start.
    auto hook = [&] {
        QObject::connect(s.strand.get(), &burnline::Strand::lineLogged,
                         [&](protocol::LogKind kind, const QString& text) {
                             // Received text is turned back into bytes for RecordsOnWire.
                             if (kind == protocol::LogKind::Received) wire += protocol::ToCp1252(text);
                             // Drops are armed only once two records are stored, so they fall
                             // inside the run.
                             const bool running = s.order().ANZAHLDATENSAETZE >= 2;
                             if (kind == protocol::LogKind::Sent && text == "Z;" && dropsLeft > 0 &&
                                 !dropArmed && running) {
                                 sim::LinkFaults drop = c.faults;
                                 drop.dropEvery = 1;
                                 s.server->setLinkFaults(drop);
                                 dropArmed = true;
                             } else if (kind == protocol::LogKind::SocketError && dropArmed) {
                                 s.server->setLinkFaults(c.faults);
                                 dropArmed = false;
                                 --dropsLeft;
                             }
                         });
    };
    s.start();
    hook();
    ASSERT_TRUE(s.waitOnline());

    s.run().select("T-0001");
    s.run().start();

    // The outage is driven from inside the wait predicate: Before, then During from three stored
    // records, then After once three errors have been shown; the predicate never reports finished
    // while During.
    enum { Before, During, After } outage = Before;
    bool restarted = false;
    const int connectionsBefore = s.server->connectionsAccepted();
    auto finished = [&] {
        const int stored = s.order().ANZAHLDATENSAETZE;
        if (c.dbOutage && outage == Before && stored >= 3) {
            Exec(s.conn, "INSERT INTO OUTAGE VALUES (1)");
            outage = During;
        } else if (outage == During && s.messages.errors.size() >= 3) {
            Exec(s.conn, "DELETE FROM OUTAGE");
            outage = After;
        }
        // The restart happens once, at five stored records, and the hook is reattached to the new
        // strand.
        if (c.restart && !restarted && stored >= 5) {
            restarted = true;
            s.stop();
            s.start();
            hook();
        }
        // Finished means both sides agree the run ended, the controller holds nothing undelivered,
        // the stored count equals its last record number and no run-state update is pending.
        return s.controller->orderState() == sim::Finished && s.reported().order == sim::Finished &&
               s.controller->undeliveredRecords() == 0 && stored == s.controller->lastRecordNumber() &&
               !s.strand->records().runStateDue() && outage != During;
    };
    ASSERT_TRUE(WaitFor(finished)) << "stored " << s.order().ANZAHLDATENSAETZE << " of "
                                   << s.controller->lastRecordNumber() << " ctl state "
                                   << htrb::OrderStatusCode(s.controller->orderState()) << " undelivered "
                                   << s.controller->undeliveredRecords() << " logic state "
                                   << int(s.reported().order) << " updateDue "
                                   << s.strand->records().runStateDue() << " ctlcount "
                                   << s.reported().recordCount << " errors "
                                   << s.messages.errors.join("|").toStdString() << "\n"
                                   << s.strand->board().traffic.join("\n").toStdString();
    // Both are read before any log-off; remainingHours is later compared with RESTLAUFZEIT, e.g.
    // 1800 s gives 0.5.
    const int made = s.controller->lastRecordNumber();
    const double remainingHours = s.controller->remainingSeconds() / 3600.0;
    if (c.logOff) {
        s.run().logOff();
        ASSERT_TRUE(
            WaitFor([&] { return s.controller->orderKey() == 0 && !s.strand->records().runStateDue(); }));
    }
    EXPECT_EQ(dropsLeft, 0);
    if (c.drops) {
        EXPECT_EQ(s.server->connectionsAccepted() - connectionsBefore, c.drops);
    }

    // Every record number 1 … N once: in MESSDATEN, or in a dump file while the database refused.
    ASSERT_GT(made, 10);
    // A multiset keeps duplicates, so a record stored twice, e.g. {1,2,2,3} against {1,2,3}, fails
    // the comparison.
    std::multiset<int> stored;
    for (const QVariantList& row :
         Rows(s.conn, QStringLiteral("SELECT SATZNR FROM MESSDATEN WHERE AUFTRAGKEY = %1").arg(key)))
        stored.insert(row[0].toInt());
    const std::set<int> dumped = DumpedRecords(key);
    std::multiset<int> all = stored;
    all.insert(dumped.begin(), dumped.end());
    std::multiset<int> expected;
    for (int n = 1; n <= made; ++n)
        expected.insert(n);
    EXPECT_EQ(all, expected);
    // Dump files exist exactly in the case with the database outage.
    EXPECT_EQ(!dumped.empty(), c.dbOutage);

    // The stored values are those the controller sent.
    const auto onWire = RecordsOnWire(wire);
    // The expected row is rebuilt from the wire answer with ToMessdaten for this order; texts must
    // match and numbers agree within 1e-6.
    htrb::TAuftragskopf order;
    order.AUFTRAGKEY = key;
    order.DAUER_GESAMT_STD = 10;
    s.dm->Messdaten().setAuftragkey(key);
    s.dm->Messdaten().open();
    ASSERT_EQ(s.dm->Messdaten().rowCount(), int(stored.size()));
    for (int row = 0; row < s.dm->Messdaten().rowCount(); ++row) {
        const htrb::TMessdaten got = s.dm->Messdaten().record(row);
        const auto sent = onWire.find(got.SATZNR);
        if (sent == onWire.end()) continue; // fetched by the program before its restart
        const htrb::TMessdaten want = protocol::ToMessdaten(sent->second, order, burnline::Names());
        for (const htrb::MessField& f : htrb::MessFields()) {
            if (f.kind == htrb::MessKind::Text)
                EXPECT_EQ(htrb::MessText(got, f), htrb::MessText(want, f)) << f.column.toStdString();
            else
                EXPECT_NEAR(htrb::MessNumber(got, f), htrb::MessNumber(want, f), 1e-6)
                    << f.column.toStdString();
        }
    }
    // Integer half, e.g. 21 stored needs 10 seen on the wire, so the value check above covered a
    // real share of rows.
    EXPECT_GE(onWire.size(), stored.size() / 2);

    // The order's run state as the controller reported it; DATUM is the day of record 1.
    const QVariantList o =
        Rows(s.conn, QStringLiteral("SELECT STATUS, ANZAHLDATENSAETZE, RESTLAUFZEIT, DATUM, STRANG "
                                    "FROM AUFTRAEGE WHERE AUFTRAGKEY = %1")
                         .arg(key))
            .value(0);
    // The order's status, count, remaining time and strand must match the controller's finished
    // run.
    EXPECT_EQ(o.value(0).toString(), "Versuch beendet");
    EXPECT_EQ(o.value(1).toInt(), made);
    EXPECT_DOUBLE_EQ(o.value(2).toDouble(), remainingHours);
    const QVariantList first =
        Rows(s.conn,
             QStringLiteral("SELECT ZEITPUNKT FROM MESSDATEN WHERE AUFTRAGKEY = %1 AND SATZNR = 1").arg(key))
            .value(0);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(htrb::NumberToDateTime(o.value(3).toDouble()).date(),
              htrb::NumberToDateTime(first[0].toDouble()).date());
    EXPECT_EQ(o.value(4).toString(), kStrand);
}

// The lambda turns each case's name into the test name suffix.
INSTANTIATE_TEST_SUITE_P(Faults, StrandRun,
                         ::testing::Values(RunCase{"clean", {}}, RunCase{"split_answers", split()},
                                           RunCase{"answers_past_timeout", delayed()},
                                           RunCase{"connection_dropped_twice", {}, 2},
                                           RunCase{"database_refuses_for_a_while", {}, 0, true},
                                           RunCase{"program_killed_and_restarted", {}, 0, false, true},
                                           RunCase{"log_off_after_the_end", {}, 0, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
