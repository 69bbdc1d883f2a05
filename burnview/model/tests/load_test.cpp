#include "view/loader.h"
#include "view/orders.h"

#include <viewtest/support.h>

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
    const TMessdaten later = DistinctRecord(5, 1, 45352.5), earlier = DistinctRecord(5, 2, 45352.25);
    ASSERT_EQ(db.dm.BackfillRecord(later).status, StoreStatus::Stored);
    ASSERT_EQ(db.dm.BackfillRecord(earlier).status, StoreStatus::Stored);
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
    EXPECT_EQ(LoadOrderRecords(conn(), 10)->rowCount(), 0);
}

TEST_F(LoadTest, OrderNumbersAndTheArchivedOrderRow) {
    const fb::ScriptResult r = fb::ExecuteScript(
        conn(), "INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY, REGELMODUS, T_CASE, STATUS, P01, M01, DATUM) "
                "VALUES ('M''1', 3, 1, 150.5, 'versuch beendet', 1, 0, '2024-03-01');"
                "INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY) VALUES ('A7', 4);");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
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
    EXPECT_EQ(text("T_CASE"), "150,5");
    EXPECT_EQ(text("DATUM"), "01.03.2024");
    EXPECT_EQ(text("BAUNR"), "");
}
