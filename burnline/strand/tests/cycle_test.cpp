// The record cycle against the simulated controller with the order store in memory: what becomes of a
// record for each answer of the store, and what the operator is told.
#include "fakestore.h"
#include "harness.h"

#include <climits>

using namespace strandtest;

namespace {

constexpr int kKey = 7;

// The strand program with the simulated controller on 127.0.0.1 and the store in memory (no database).
class CycleSite {
public:
    CycleSite() {
        sim::ControllerOptions options;
        options.clockStart = QDateTime::currentDateTime();
        options.clockRate = 1.0 / kSpeed;
        options.version = "burnsim 1.0 HTRB27_1";
        controller = std::make_unique<sim::Controller>(options);
        server = std::make_unique<sim::Server>(*controller, kSpeed);
        EXPECT_TRUE(server->listen(0));
        site.writeIni("[HTRB27_1]\r\nIPAdresse=127.0.0.1\r\nPort=" + QByteArray::number(server->port()) +
                      "\r\nTimeout=400\r\nStatusFrequenz=30\r\n");
        EXPECT_TRUE(site.start().ok);
        htrb::LoadSharedLists(burnline::LoadEventNames);

        htrb::TAuftragskopf order;
        order.AUFTRAGKEY = kKey;
        order.MESSNR = "T-0001";
        order.STRANG = kStrand;
        order.Status = protocol::OrderState::Released;
        store.orders[kKey] = order;
    }

    // The database holds these records of the order already (stored by an earlier program run).
    void preload(int first, int last) {
        for (int n = first; n <= last; ++n) {
            htrb::TMessdaten record;
            record.AUFTRAGKEY = kKey;
            record.SATZNR = n;
            store.records[n] = record;
        }
    }

    void start() {
        strand = std::make_unique<burnline::Strand>();
        strand->setTiming(FastTiming());
        ASSERT_TRUE(strand->create({kStrand}));
        QObject::connect(strand.get(), &burnline::Strand::lineLogged,
                         [this](protocol::LogKind kind, const QString& text) {
                             traffic << text;
                             if (kind != protocol::LogKind::Sent) return;
                             if (!store.available) {
                                 fetchesInOutage += text == "D;";
                                 pollsInOutage += text == "Z;";
                             }
                             if (onSent) onSent(text);
                         });
        QObject::connect(&strand->records(), &burnline::RecordKeeper::message,
                         [this](const QString& text, bool error) {
                             told << Told{text, error, onTold()};
                         });
        strand->attachStore(&store);
        strand->activate();
    }

    // Every record the controller made is taken and the order finished; an outage ends once the status
    // has come a few times while the controller kept its records.
    bool waitUntilAllTaken() {
        return WaitFor([this] {
            if (!store.available && pollsInOutage >= 3) store.checksUntilBack = 0;
            return controller->orderState() == sim::Finished && strand->controller().order == sim::Finished &&
                   store.available && strand->records().storeAvailable() &&
                   strand->records().lastRecord() == controller->lastRecordNumber() &&
                   !strand->records().runStateDue();
        });
    }

    int count(const QString& line) const { return int(traffic.count(line)); }

    struct Told {
        QString text;
        bool error;
        QString when; // what the test noted at that moment
    };

    htrbtest::TestSite site{"BURNLINE", {kStrand}};
    Messages messages;
    std::unique_ptr<sim::Controller> controller;
    std::unique_ptr<sim::Server> server;
    FakeOrderStore store;
    std::unique_ptr<burnline::Strand> strand;
    QStringList traffic;
    QList<Told> told;
    int fetchesInOutage = 0, pollsInOutage = 0;
    std::function<void(const QString&)> onSent;
    std::function<QString()> onTold = [] { return QString(); };
};

const QString kOutageNote = "Datenbank nicht erreichbar: die Datensätze bleiben in der Steuerung";
const QString kBackNote = "Datenbank wieder erreichbar: die Datensätze werden übernommen";

// One row per answer of the store. Every row: every record the controller made is in the store or, when
// the store refused it, in a copy; none is written twice; the order's count in the last run state is the
// highest stored record; no record is asked for while the store takes no writes.
TEST(StrandCycle, EachAnswerOfTheStoreLeadsTheRecordToItsPlace) {
    struct Case {
        const char* name;
        std::function<void(CycleSite&)> arrange; // before the program starts
        QList<int> notStored;                    // records that end outside the database
        QStringList copies;                      // copies left for the back-fill
        QStringList told;                        // messages of the record keeper
        int countAtStart = -1;                   // the count of the first run state written (-1: any)
        std::function<void(CycleSite&)> check = {};
    };
    const Case cases[] = {
        {"stored", {}, {}, {}, {}},
        {"already stored: a record a back-fill stored meanwhile is met again",
         [](CycleSite& s) { s.preload(2, 2); },
         {},
         {},
         {},
         2,
         [](CycleSite& s) {
             EXPECT_EQ(s.count("Datensatz 2 schon übernommen"), 1);
             EXPECT_EQ(s.store.inserts[2], 0); // never written by this program
         }},
        {"store unavailable: fetching pauses, the record in hand is stored once it is back",
         [](CycleSite& s) {
             s.store.outcomes[3] = htrb::StoreStatus::Unavailable;
             s.store.checksUntilBack = INT_MAX; // until the test has seen the pause
         },
         {},
         {},
         {},
         -1,
         [](CycleSite& s) {
             EXPECT_GE(s.pollsInOutage, 3);
             EXPECT_EQ(s.count(kOutageNote), 1);
             EXPECT_EQ(s.count(kBackNote), 1);
             EXPECT_GT(s.controller->lastRecordNumber(), 3);
         }},
        {"refused: the record goes to a copy and the next one follows",
         [](CycleSite& s) { s.store.outcomes[4] = htrb::StoreStatus::Failed; },
         {4},
         {"F7-4.txt"},
         {}},
        {"gap: the message names the missing numbers and the copy holding one of them",
         [](CycleSite& s) {
             s.store.copies[FakeOrderStore::CopyName(kKey, 4)] = {}; // left by a program that ended
             // The answers to three record requests are lost with the connection, from record 3 on.
             s.onSent = [&s, drops = 0](const QString& text) mutable {
                 if (text == "D;" && drops < 3 && s.strand->records().lastRecord() >= 2) {
                     sim::LinkFaults drop;
                     drop.dropEvery = 1;
                     s.server->setLinkFaults(drop);
                     ++drops;
                 } else if (text == "Z;") {
                     s.server->setLinkFaults({});
                 }
             };
         },
         {3, 4, 5},
         {"F7-4.txt"},
         {"Datensätze fehlen: Auftrag T-0001, Nr. 3-5<BR>in Datei F7-4.txt für die Nachübernahme"}},
        {"order count too high: the highest stored record decides",
         [](CycleSite& s) {
             for (int n = 0; n < 5; ++n)
                 s.controller->handle("D"); // taken by the program run before
             s.preload(1, 5);
             s.store.orders[kKey].ANZAHLDATENSAETZE = 205;
         },
         {},
         {},
         {},
         5},
        {"order count too low: the highest stored record decides",
         [](CycleSite& s) {
             for (int n = 0; n < 5; ++n)
                 s.controller->handle("D");
             s.preload(1, 5);
             s.store.orders[kKey].ANZAHLDATENSAETZE = 2;
         },
         {},
         {},
         {},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleSite s;
        ControllerRuns(*s.controller, kKey, 8); // about ten records held, the order ends soon after
        ASSERT_GE(s.controller->lastRecordNumber(), 8);
        if (c.arrange) c.arrange(s);
        const std::map<int, int> preloaded = [&] {
            std::map<int, int> numbers;
            for (const auto& [n, record] : s.store.records)
                numbers[n] = 1;
            return numbers;
        }();
        s.start();
        ASSERT_TRUE(s.waitUntilAllTaken())
            << s.strand->records().lastRecord() << " of " << s.controller->lastRecordNumber() << "\n"
            << s.traffic.join("\n").toStdString();

        const int made = s.controller->lastRecordNumber();
        for (int n = 1; n <= made; ++n) {
            const bool stored = s.store.records.count(n) > 0;
            EXPECT_EQ(stored, !c.notStored.contains(n)) << "record " << n;
            EXPECT_LE(s.store.inserts[n] + (preloaded.count(n) ? 1 : 0), 1) << "record " << n;
        }
        QStringList copies;
        for (const auto& [name, record] : s.store.copies)
            copies << name;
        EXPECT_EQ(copies, c.copies);
        ASSERT_FALSE(s.store.runWrites.isEmpty());
        int highest = 0;
        for (const auto& [n, record] : s.store.records)
            highest = std::max(highest, n);
        EXPECT_EQ(s.store.runWrites.last().ANZAHLDATENSAETZE, highest);
        if (c.countAtStart >= 0) {
            EXPECT_EQ(s.store.runWrites.first().ANZAHLDATENSAETZE, c.countAtStart);
        }
        EXPECT_EQ(s.fetchesInOutage, 0);
        QStringList told;
        for (const CycleSite::Told& t : s.told) {
            told << t.text;
            EXPECT_TRUE(t.error) << t.text.toStdString();
        }
        EXPECT_EQ(told, c.told);
        if (c.check) c.check(s);
    }
}

// The record in hand has no safe place when the store takes it not and its copy cannot be written: the
// operator is told at once, in German, while the record is still in hand; later records still come.
TEST(StrandCycle, ARecordWithoutSafeCopyIsReportedAtOnce) {
    struct Case {
        const char* name;
        htrb::StoreStatus answer; // the store's answer to record 3
        const char* text;
        bool storedLater; // stored once the store takes writes again
    };
    const Case cases[] = {
        {"store unavailable", htrb::StoreStatus::Unavailable,
         "Datensatz 3 von Auftrag T-0001 nur im Speicher:<BR>Datenbank nicht erreichbar und Datei F7-3.txt "
         "nicht schreibbar",
         true},
        {"refused by the database", htrb::StoreStatus::Failed,
         "Datensatz 3 von Auftrag T-0001 verloren:<BR>von der Datenbank abgelehnt und keine Datei für die "
         "Nachübernahme schreibbar",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleSite s;
        ControllerRuns(*s.controller, kKey, 8);
        s.store.outcomes[3] = c.answer;
        s.store.copiesWritable = false;
        s.store.checksUntilBack = INT_MAX;
        s.onTold = [&s] {
            return QStringLiteral("available %1, record 3 stored %2, record 4 stored %3")
                .arg(int(s.store.available))
                .arg(int(s.store.records.count(3)))
                .arg(int(s.store.records.count(4)));
        };
        s.start();
        ASSERT_TRUE(s.waitUntilAllTaken()) << s.traffic.join("\n").toStdString();

        ASSERT_EQ(s.told.size(), 1);
        EXPECT_EQ(s.told[0].text, QString::fromUtf8(c.text));
        EXPECT_TRUE(s.told[0].error);
        // Told when the store gave its answer, before anything else happened to the record or the next.
        const bool outage = c.answer == htrb::StoreStatus::Unavailable;
        EXPECT_EQ(s.told[0].when,
                  QStringLiteral("available %1, record 3 stored 0, record 4 stored 0").arg(int(!outage)));
        EXPECT_EQ(s.store.records.count(3) > 0, c.storedLater);
        EXPECT_EQ(s.store.records.count(4), 1u);
        EXPECT_TRUE(s.store.copies.empty());
        // The program's message window shows it too.
        EXPECT_TRUE(s.messages.errors.contains(QString::fromUtf8(c.text)))
            << s.messages.errors.join(" | ").toStdString();
    }
}

} // namespace
