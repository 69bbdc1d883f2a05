// Records of the controller into the database: only under the order the controller reports, fetched back
// to back while the controller holds more, jumps in the numbers reported, answers that do not decode
// completely refused, and long status texts cut to their column.
#include "harness.h"

#include <data/dump.h>

#include <protocol/fields.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <qzlib/log.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <chrono>

using namespace strandtest;

namespace {

int DumpFiles() {
    int n = 0;
    QDirIterator it(qz::paths().Temppath, {"F*.txt"});
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// The controller reports an order this strand does not know, or one of another strand: nothing is stored
// under any key, the order chosen before stays untouched, log-off is refused and the controller keeps
// its records.
TEST(StrandRecords, AControllerOrderThatIsNotThisStrandsGetsNoRecords) {
    struct Case {
        const char* name;
        bool otherStrand; // the key names an order of another strand (else no order at all)
        const char* problem;
    };
    const Case cases[] = {
        {"key not in the database", false, "Auftrag 99 der Steuerung ist nicht in der Datenbank"},
        {"order of another strand", true, "Auftrag T-FREMD der Steuerung gehört zu HTRB28_1"},
    };
    for (const Case& c : cases) {
        StrandSite s;
        const int chosen = s.addOrder();
        const int foreign =
            s.addOrder({.messnr = "T-FREMD", .strang = "HTRB28_1", .status = "Versuch aktiv"});
        const int key = c.otherStrand ? foreign : 99;
        QStringList telegrams;
        s.start();
        s.recordTelegrams(telegrams);
        ASSERT_TRUE(s.waitOnline()) << c.name;
        s.run().select("T-0001");
        ASSERT_EQ(s.strand->currentOrder().AUFTRAGKEY, chosen) << c.name;

        s.controllerRuns(key, 3); // loaded by someone else meanwhile
        const QString problem = QString::fromUtf8(c.problem) + "<BR>Datensätze werden nicht übernommen";
        ASSERT_TRUE(WaitFor([&] { return s.messages.errors.contains(problem); }))
            << c.name << ": " << s.messages.errors.join(" | ").toStdString();
        EXPECT_EQ(s.strand->records().problem(), QString::fromUtf8(c.problem)) << c.name;
        s.run().logOff();
        EXPECT_EQ(s.strand->board().errorText, QString::fromUtf8(c.problem) + "<BR>Auftrag nicht abgemeldet")
            << c.name;
        const int polls = s.server->telegramsReceived('Z');
        ASSERT_TRUE(WaitFor([&] { return s.server->telegramsReceived('Z') > polls + 5; })) << c.name;

        EXPECT_FALSE(telegrams.contains("D;")) << c.name;
        EXPECT_FALSE(telegrams.contains("M;")) << c.name;
        EXPECT_GT(s.controller->undeliveredRecords(), 1) << c.name;
        EXPECT_EQ(htrbtest::Scalar(s.conn, "SELECT COUNT(*) FROM MESSDATEN"), 0) << c.name;
        EXPECT_EQ(s.orderRow(chosen), QVariantList({"Freigegeben", 0})) << c.name;
        EXPECT_EQ(s.orderRow(foreign), QVariantList({"Versuch aktiv", 0})) << c.name;
        EXPECT_EQ(s.messages.errors.count(problem), 1) << c.name; // said once, not on every status answer
    }
}

// A strand program that starts while the controller holds many records fetches them one right after the
// other, not one per status cycle.
TEST(StrandRecords, OutstandingRecordsAreFetchedBackToBack) {
    StrandSite s;
    const int key = s.addOrder(
        {.status = "Versuch aktiv", .hours = 400, .firstHours = 1, .firstCycleMin = 1, .cycleMin = 1});
    s.controllerRuns(key, 200.0 / 60, 400, 1); // 200 minutes at one record per minute
    const int held = s.controller->lastRecordNumber();
    ASSERT_GE(held, 200);
    QStringList telegrams;
    QElapsedTimer catchUp;
    qz::IniWriteString(kStrand, "StatusFrequenz", "2000");
    s.start();
    s.recordTelegrams(telegrams);
    catchUp.start();
    ASSERT_TRUE(WaitFor([&] { return s.order().ANZAHLDATENSAETZE >= held; }, 60000))
        << s.order().ANZAHLDATENSAETZE << " of " << held;
    const qint64 took = catchUp.elapsed();
    EXPECT_EQ(s.storedRecords(key), s.order().ANZAHLDATENSAETZE);

    int run = 0, longest = 0, statusRequests = 0;
    for (const QString& t : telegrams) {
        run = t == "D;" ? run + 1 : 0;
        longest = std::max(longest, run);
        statusRequests += t == "Z;" && longest > 0 && s.order().ANZAHLDATENSAETZE > 0;
    }
    EXPECT_GE(longest, 20);
    // The status still comes at least every poll interval while records flow.
    if (took > 3 * 2000) {
        EXPECT_GE(statusRequests, 2);
    }
}

// A record answer lost with the connection: the next record's number shows the gap, which is logged with
// the missing numbers and shown. A dump file that a program left for a missing record (it had the record
// in hand when it ended) is named, so that the operator knows the back-fill can take it.
TEST(StrandRecords, AJumpInTheRecordNumbersIsReportedWithTheMissingNumbers) {
    for (const bool dumped : {false, true}) {
        StrandSite s;
        const int key = s.addOrder({.hours = 20, .firstCycleMin = 30, .cycleMin = 30});
        s.start();
        ASSERT_TRUE(s.waitOnline());
        bool dropped = false;
        QObject::connect(
            s.strand.get(), &burnline::Strand::lineLogged, [&](protocol::LogKind kind, const QString& text) {
                if (kind == protocol::LogKind::Sent && text == "D;" && !dropped &&
                    s.order().ANZAHLDATENSAETZE >= 2) {
                    sim::LinkFaults drop;
                    drop.dropEvery = 1;
                    s.server->setLinkFaults(drop);
                    dropped = true;
                    if (dumped) {
                        htrb::TMessdaten record;
                        record.AUFTRAGKEY = key;
                        record.SATZNR = s.strand->records().lastRecord() + 1;
                        htrb::WriteDumpFile(htrb::DumpFileName(qz::paths().Temppath, key, record.SATZNR),
                                            record);
                    }
                } else if (kind == protocol::LogKind::SocketError) {
                    s.server->setLinkFaults({});
                }
            });
        s.run().select("T-0001");
        s.run().start();
        ASSERT_TRUE(WaitFor([&] {
            return s.reported().order == sim::Finished &&
                   s.order().ANZAHLDATENSAETZE == s.controller->lastRecordNumber();
        }));
        ASSERT_TRUE(dropped);

        QList<int> stored;
        for (const QVariantList& row :
             Rows(s.conn, QStringLiteral("SELECT SATZNR FROM MESSDATEN WHERE AUFTRAGKEY = %1 ORDER BY SATZNR")
                              .arg(key)))
            stored << row[0].toInt();
        QList<int> missing;
        for (int n = 1; n <= s.controller->lastRecordNumber(); ++n)
            if (!stored.contains(n)) missing << n;
        ASSERT_EQ(missing.size(), 1);
        QString text = QStringLiteral("Datensätze fehlen: Auftrag T-0001, Nr. %1").arg(missing[0]);
        if (dumped)
            text += QStringLiteral("<BR>in Datei F%1-%2.txt für die Nachübernahme").arg(key).arg(missing[0]);
        EXPECT_TRUE(s.messages.errors.contains(text)) << s.messages.errors.join(" | ").toStdString();
    }
}

// Record answers a controller in the field may give: a status text longer than its column is cut to it;
// an answer mixed with a status answer is refused with its text logged, never stored half, and the
// connection is made anew so that a controller that keeps its records until acknowledged hands it out
// again; a controller that gives records up at once leaves a gap, which is reported.
TEST(StrandRecords, LongStatusTextsAreCutAndGarbledAnswersRefused) {
    struct Case {
        const char* name;
        bool keepsRecords;
        bool recordThreeStored;
    };
    const Case cases[] = {{"controller keeps records until acknowledged", true, true},
                          {"controller gives records up at once", false, false}};
    for (const Case& c : cases) {
        SiteOptions options;
        options.controller.keepRecordsUntilAcknowledged = c.keepsRecords;
        StrandSite s(options);
        const int key =
            s.addOrder({.status = "Versuch aktiv", .hours = 100, .firstCycleMin = 60, .cycleMin = 60});
        s.controllerRuns(key, 6, 100);
        const int held = s.controller->lastRecordNumber();
        ASSERT_GE(held, 6) << c.name;
        ScriptedController peer(*s.controller);
        int answered = 0;
        QByteArray garbled;
        peer.script = [&](const QByteArray& telegram) -> std::optional<QByteArray> {
            if (telegram != "D") return std::nullopt;
            QByteArray record = s.controller->handle("D");
            if (!record.startsWith('D') || record.startsWith("DE")) return record;
            ++answered;
            if (answered == 3)
                return garbled = record.left(300) + StatusFrame().mid(1); // mixed with a status
            record.chop(1);
            return record.left(record.lastIndexOf(',') + 1) + "Versuch aktiv#";
        };
        qz::IniWriteString(kStrand, "Port", QString::number(peer.port()));
        s.start();
        ASSERT_TRUE(WaitFor([&] { return s.order().ANZAHLDATENSAETZE == held; })) << c.name;

        const QList<QVariantList> rows =
            Rows(s.conn,
                 QStringLiteral("SELECT SATZNR, STATUS FROM MESSDATEN WHERE AUFTRAGKEY = %1 ORDER BY SATZNR")
                     .arg(key));
        ASSERT_EQ(rows.size(), c.recordThreeStored ? held : held - 1) << c.name;
        for (const QVariantList& row : rows) {
            EXPECT_TRUE(c.recordThreeStored || row[0].toInt() != 3) << c.name;
            EXPECT_EQ(row[1].toString(), "Vers") << c.name << " " << row[0].toInt();
        }
        EXPECT_EQ(DumpFiles(), 0) << c.name;
        const QStringList& traffic = s.strand->board().traffic;
        EXPECT_TRUE(std::any_of(traffic.begin(), traffic.end(), [](const QString& l) {
            return l.startsWith("Datensatz verworfen (");
        })) << c.name;
        // The refused answer is in the log with its text.
        ASSERT_NE(qz::LogFile(), nullptr);
        qz::LogFile()->Flush();
        QFile log(qz::LogFile()->fileName());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_TRUE(log.readAll().contains(garbled.chopped(1).left(120))) << c.name;
        EXPECT_EQ(s.messages.errors.contains("Datensätze fehlen: Auftrag T-0001, Nr. 3"),
                  !c.recordThreeStored)
            << c.name << ": " << s.messages.errors.join(" | ").toStdString();
    }
}

// The order's record count in the database may disagree with its stored records (changed by hand, or
// the program ended between storing a record and writing the count): the highest stored record decides
// where fetching goes on, and every record the database does not hold is stored, none passed over as
// "schon übernommen".
TEST(StrandRecords, TheHighestStoredRecordDecidesWhereFetchingGoesOn) {
    struct Case {
        const char* name;
        int countOverStored; // ANZAHLDATENSAETZE written by hand: the highest stored number plus this
    };
    const Case cases[] = {
        {"count far ahead of the controller", 200},
        {"count between the stored records and the controller's", 2},
        {"count behind the stored records", -3},
    };
    for (const Case& c : cases) {
        SiteOptions options;
        options.controller.keepRecordsUntilAcknowledged = true; // the restarts lose no record in flight
        StrandSite s(options);
        const int key = s.addOrder({.status = "Versuch aktiv", .hours = 1000, .cycleMin = 60});
        s.controllerRuns(key, 6, 1000);
        s.start();
        ASSERT_TRUE(WaitFor([&] { return s.order().ANZAHLDATENSAETZE >= 5; })) << c.name;
        s.stop();
        const int stored = int(htrbtest::Scalar(
            s.conn, QStringLiteral("SELECT MAX(SATZNR) FROM MESSDATEN WHERE AUFTRAGKEY = %1").arg(key)));
        Exec(s.conn, QStringLiteral("UPDATE AUFTRAEGE SET ANZAHLDATENSAETZE = %1 WHERE AUFTRAGKEY = %2")
                         .arg(stored + c.countOverStored)
                         .arg(key));
        s.controller->advance(6 * 3600); // the controller goes on making records meanwhile

        s.start();
        ASSERT_TRUE(WaitFor([&] {
            const int made = s.controller->lastRecordNumber();
            return s.order().ANZAHLDATENSAETZE == made && s.storedRecords(key) == made;
        })) << c.name
            << ": " << s.order().ANZAHLDATENSAETZE << " of " << s.controller->lastRecordNumber();
        const QStringList traffic = s.strand->board().traffic;
        s.stop();
        QList<int> numbers, expected;
        for (const QVariantList& row :
             Rows(s.conn, QStringLiteral("SELECT SATZNR FROM MESSDATEN WHERE AUFTRAGKEY = %1 ORDER BY SATZNR")
                              .arg(key)))
            numbers << row[0].toInt();
        for (int n = 1; n <= numbers.size(); ++n)
            expected << n;
        EXPECT_EQ(numbers, expected) << c.name;
        EXPECT_GT(numbers.size(), stored + 5) << c.name;
        // A record handed out again after the restart may be met as stored, but only one the database holds.
        static const QRegularExpression passed("^Datensatz (\\d+) schon übernommen$");
        for (const QString& line : traffic) {
            const QRegularExpressionMatch m = passed.match(line);
            if (m.hasMatch()) {
                EXPECT_TRUE(numbers.contains(m.captured(1).toInt())) << c.name << ": " << line.toStdString();
            }
        }
        EXPECT_TRUE(s.messages.errors.isEmpty())
            << c.name << ": " << s.messages.errors.join(" | ").toStdString();
    }
}

// The database is shut down by its administrator during a run and brought online again: no record is
// asked for while it takes no writes (the controller keeps them), the outage is shown once, and
// afterwards every record is stored once with no dump file left behind.
TEST(StrandRecords, ADatabaseOutageLeavesTheRecordsInTheControllerAndNoDumpFile) {
    StrandSite s;
    const int key = s.addOrder({.hours = 20, .firstCycleMin = 30, .cycleMin = 30});
    s.start();
    s.dm->setReconnectPause(std::chrono::milliseconds(300));
    ASSERT_TRUE(s.waitOnline());
    int fetchesInOutage = 0, pollsInOutage = 0;
    QObject::connect(s.strand.get(), &burnline::Strand::lineLogged,
                     [&](protocol::LogKind kind, const QString& text) {
                         if (kind != protocol::LogKind::Sent || s.strand->records().storeAvailable()) return;
                         fetchesInOutage += text == "D;";
                         pollsInOutage += text == "Z;";
                     });
    auto gfix = [&](const QStringList& args) { htrbtest::Gfix(s.db.params(), args); };
    s.run().select("T-0001");
    s.run().start();
    ASSERT_TRUE(WaitFor([&] { return s.order().ANZAHLDATENSAETZE >= 3; }));

    gfix({"-shut", "full", "-force", "0"});
    ASSERT_TRUE(WaitFor([&] { return !s.strand->records().storeAvailable(); }));
    // The controller goes on making records and the status keeps coming while none is fetched.
    const int madeBefore = s.controller->lastRecordNumber();
    ASSERT_TRUE(
        WaitFor([&] { return s.controller->lastRecordNumber() >= madeBefore + 5 && pollsInOutage >= 5; }));
    EXPECT_EQ(fetchesInOutage, 0);
    EXPECT_GE(s.controller->undeliveredRecords(), 5);
    EXPECT_TRUE(s.strand->board().traffic.contains(
        "Datenbank nicht erreichbar: die Datensätze bleiben in der Steuerung"));
    // The board keeps saying so, long after the message.
    const QString since = s.strand->records().outageSince().toString("hh:mm");
    EXPECT_EQ(s.strand->board().notice,
              "Datenbank nicht erreichbar seit " + since + " – Datensätze bleiben in der Steuerung");
    EXPECT_FALSE(since.isEmpty());
    gfix({"-online"});

    ASSERT_TRUE(WaitFor([&] {
        return s.controller->orderState() == sim::Finished && s.reported().order == sim::Finished &&
               s.order().ANZAHLDATENSAETZE == s.controller->lastRecordNumber() &&
               !s.strand->records().runStateDue();
    })) << s.order().ANZAHLDATENSAETZE
        << " of " << s.controller->lastRecordNumber();
    EXPECT_EQ(fetchesInOutage, 0);
    EXPECT_TRUE(s.strand->board().notice.isEmpty()) << s.strand->board().notice.toStdString();
    s.conn.abandon();
    s.conn.attach(s.db.params());
    QList<int> stored;
    for (const QVariantList& row :
         Rows(s.conn,
              QStringLiteral("SELECT SATZNR FROM MESSDATEN WHERE AUFTRAGKEY = %1 ORDER BY SATZNR").arg(key)))
        stored << row[0].toInt();
    QList<int> expected;
    for (int n = 1; n <= s.controller->lastRecordNumber(); ++n)
        expected << n;
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(s.orderRow(key), QVariantList({"Versuch beendet", expected.size()}));
    EXPECT_EQ(DumpFiles(), 0);
    // One message for the outage (the data module's), none on every tick.
    ASSERT_EQ(s.messages.errors.size(), 1) << s.messages.errors.join(" | ").toStdString();
    EXPECT_TRUE(s.messages.errors[0].startsWith("Datenbank nicht erreichbar"))
        << s.messages.errors[0].toStdString();
}

} // namespace
