/*
 * Tests order record loading against a test database. They check that each array matches its
 * record field in time order, that empty values read as zero, that the order numbers and an
 * archived order row come back formatted, and that a cancelled load returns nothing. The last test
 * starts two RecordLoads in a row and runs a Qt event loop until both queued results arrive.
 */
#include "view/loader.h"
#include "view/orders.h"
#include "view/recordloads.h"

#include <viewtest/support.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

using namespace htrb;
using namespace htrb::view;
using viewtest::DistinctRecord;

namespace {

class LoadTest : public ::testing::Test {
protected:
    fb::Connection& conn() { return db.conn(); }
    viewtest::DatabaseSite db;
};

} // namespace

TEST_F(LoadTest, EveryArrayComesFromItsColumnInTimeOrder) {
    // The record stored first has the later time stamp, so the expected order shows that the load
    // sorts by ZEITPUNKT rather than by insertion.
    const TMessdaten later = DistinctRecord(5, 1, 45352.5), earlier = DistinctRecord(5, 2, 45352.25);
    ASSERT_EQ(db.dm.BackfillRecord(later).status, StoreStatus::Stored);
    ASSERT_EQ(db.dm.BackfillRecord(earlier).status, StoreStatus::Stored);
    // A record of order 6 must not appear in the table of order 5.
    ASSERT_EQ(db.dm.BackfillRecord(DistinctRecord(6, 1, 45352.0)).status,
              StoreStatus::Stored); // another order

    const auto table = LoadOrderRecords(conn(), 5);
    ASSERT_EQ(table->rowCount(), 2);
    const TMessdaten* expected[] = {&earlier, &later};
    for (int row = 0; row < 2; ++row)
        for (int c = 0; c < table->columnCount(); ++c) {
            const MessField* f = FindMessField(table->column(c).name);
            ASSERT_NE(f, nullptr) << table->column(c).name.toStdString();
            if (table->column(c).type == ColumnType::Text)
                EXPECT_EQ(table->text(c, row), MessText(*expected[row], *f)) << f->column.toStdString();
            else
                EXPECT_NEAR(table->number(c, row), MessNumber(*expected[row], *f), 1e-9)
                    << f->column.toStdString();
        }
}

TEST_F(LoadTest, EmptyValuesReadAsZeroAndAnOrderWithoutRecordsLoadsNothing) {
    // Only AUFTRAGKEY and SATZNR are set, so every other column is null.
    const fb::ScriptResult r =
        fb::ExecuteScript(conn(), "INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR) VALUES (9, 1);");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto table = LoadOrderRecords(conn(), 9);
    ASSERT_EQ(table->rowCount(), 1);
    for (int c = 0; c < table->columnCount(); ++c) {
        if (table->column(c).type == ColumnType::Text) {
            EXPECT_EQ(table->text(c, 0), "");
        } else if (table->column(c).name != "SATZNR") {
            EXPECT_EQ(table->number(c, 0), 0.0);
        }
    }
    // An order without records still returns a table, with zero rows, not null.
    EXPECT_EQ(LoadOrderRecords(conn(), 10)->rowCount(), 0);
}

TEST_F(LoadTest, OrderNumbersAndTheArchivedOrderRow) {
    const fb::ScriptResult r = fb::ExecuteScript(
        conn(), "INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY, REGELMODUS, T_CASE, STATUS, P01, M01, DATUM) "
                "VALUES ('M''1', 3, 1, 150.5, 'versuch beendet', 1, 0, '2024-03-01');"
                "INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY) VALUES ('A7', 4);");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The numbers come sorted, and the doubled quote in the script stores a single one.
    EXPECT_EQ(OrderNumbers(conn()), QStringList({"A7", "M'1"}));

    const auto row = OrderRowTexts(conn(), 3);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row[0].name, "MESSNR");
    EXPECT_EQ(row[0].text, "M'1");
    auto text = [&](const char* name) {
        for (const auto& c : row)
            if (c.name == name) return c.text;
        return QString("?");
    };
    // The float reads with a decimal comma and the date as dd.MM.yyyy. BAUNR, left null, reads as
    // an empty text rather than as the helper's fallback "?".
    EXPECT_EQ(text("T_CASE"), "150,5");
    EXPECT_EQ(text("DATUM"), "01.03.2024");
    EXPECT_EQ(text("BAUNR"), "");
}

// A load given up on stops at its next record and returns nothing.
TEST_F(LoadTest, ACancelledLoadStopsAndReturnsNothing) {
    for (int satz = 1; satz <= 3; ++satz)
        ASSERT_EQ(db.dm.BackfillRecord(DistinctRecord(5, satz, 45352 + satz)).status, StoreStatus::Stored);
    std::atomic<bool> cancel{false};
    LoadOptions options;
    options.cancel = &cancel;
    // With the flag clear, the load runs to the end. Once the flag is set before the call,
    // LoadOrderRecords returns null.
    EXPECT_EQ(LoadOrderRecords(conn(), 5, options)->rowCount(), 3);
    cancel = true;
    EXPECT_EQ(LoadOrderRecords(conn(), 5, options), nullptr);
}

// Choosing order A and at once order B: A's load stops, only B's records are handed over.
TEST_F(LoadTest, TheNextLoadCancelsTheRunningOne) {
    for (int satz = 1; satz <= 3; ++satz)
        ASSERT_EQ(db.dm.BackfillRecord(DistinctRecord(5, satz, 45352 + satz)).status, StoreStatus::Stored);
    ASSERT_EQ(db.dm.BackfillRecord(DistinctRecord(6, 1, 45352.0)).status, StoreStatus::Stored);

    RecordLoads loads;
    // A's load is held before its read until it has been cancelled, so B surely comes first.
    loads.beforeRead = [](int key, const std::atomic<bool>& cancelled) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (key == 5 && !cancelled && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    struct Delivered {
        int key;
        int rows; // -1: no records
        bool superseded;
    };
    std::vector<Delivered> delivered;
    // Each callback records its key, its row count and its superseded flag. It runs on this thread
    // through the queued call, so the vector needs no lock.
    auto record = [&delivered](int key) {
        return [&delivered, key](RecordLoads::Result r) {
            delivered.push_back({key, r.table ? r.table->rowCount() : -1, r.superseded});
        };
    };
    loads.start(conn().params(), 5, record(5));
    loads.start(conn().params(), 6, record(6));
    QEventLoop wait;
    QTimer poll;
    // Polls every 10 ms and quits once both results are in. The queued deliveries only run while
    // this event loop is running.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (delivered.size() == 2) wait.quit();
    });
    poll.start(10);
    wait.exec();

    ASSERT_EQ(delivered.size(), 2u);
    for (const Delivered& d : delivered) {
        SCOPED_TRACE(d.key);
        // The job for order 5 is superseded and delivers no table. The job for order 6 delivers
        // its single record.
        EXPECT_EQ(d.superseded, d.key == 5);
        EXPECT_EQ(d.rows, d.key == 5 ? -1 : 1) << "only B's records are handed over";
    }
    // stopped counts jobs whose LoadOrderRecords returned null. The job for order 5 did, because
    // its flag was already set when it began reading.
    EXPECT_EQ(loads.stopped(), 1) << "A's load stopped before its end";
}
