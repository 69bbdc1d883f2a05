// The load of an order in two halves over two attachments, embedded and (as the .server tests)
// through the private test server.
#include "view/loader.h"

#include <QDateTime>
#include <QStringList>
#include <cstring>
#include <fb/script.h>
#include <gtest/gtest.h>
#include <htrbtest/db.h>
#include <limits>
#include <schema/tempdb.h>

using namespace htrb;
using namespace htrb::view;

namespace {

constexpr int kKey = 7;
constexpr int kRecords = 3000;

// 3000 records with a gap in the record numbers (1001 … 1010), two records without a time stamp,
// pairs of records with one time stamp (two of them exactly where the halves meet, with a third
// that has no record number), null values in every column now and then, and a few records of
// another order.
QString fillScript() {
    QStringList columns, values;
    int k = 0;
    for (const ColumnDef& c : RecordColumns()) {
        columns << c.name;
        ++k;
        if (c.name == "ZEITPUNKT")
            values << "IIF(:I < 2, NULL, DATEADD((:I / 2) * 2 MINUTE TO TIMESTAMP '2024-03-01 06:00:00'))";
        else if (c.name == "SATZNR")
            values << "IIF(:I >= 1000, :I + 11, :I + 1)";
        else if (c.name == "EREIGNIS")
            values << "IIF(MOD(:I, 50) = 0, 'Grenze Ü ' || MOD(:I, 3), NULL)";
        else if (c.name == "STATUS")
            values << "IIF(MOD(:I, 13) = 0, NULL, 'B')";
        else if (c.type == ColumnType::Integer)
            values << QString("IIF(MOD(:I, 17) = %1, NULL, MOD(:I, 3))").arg(k % 17);
        else
            values << QString("IIF(MOD(:I, 11) = %1, NULL, SIN(:I * 0.001 + %1) * 100 + %1)").arg(k % 11);
    }
    return QString("SET TERM ^ ;\n"
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                   "INSERT INTO MESSDATEN (AUFTRAGKEY, %2) VALUES (%3, %4); I = I + 1; END END^\n"
                   "SET TERM ; ^\n"
                   "INSERT INTO MESSDATEN (AUFTRAGKEY, ZEITPUNKT, TC_01) "
                   "VALUES (%3, TIMESTAMP '2024-03-02 07:00:00', 1.5);\n"
                   "INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, ZEITPUNKT) "
                   "VALUES (%5, 1, TIMESTAMP '2024-03-01 07:00:00');\n")
        .arg(kRecords)
        .arg(columns.join(", "))
        .arg(kKey)
        .arg(values.join(", "))
        .arg(kKey + 1);
}

// The order as one plain select through one attachment gives it: per record its values in columns.
struct Rows {
    std::vector<std::vector<double>> numbers;
    std::vector<QStringList> texts;
};

Rows readPlainly(fb::Connection& c, int key) {
    fb::Transaction tx(c, fb::TxMode::ReadOnly);
    fb::Statement st(c);
    st.prepare(tx, RecordSelectSql());
    st.setInt(0, key);
    st.open(tx);
    Rows rows;
    while (st.fetch()) {
        std::vector<double> numbers;
        QStringList texts;
        for (int col = 0; col < int(RecordColumns().size()); ++col)
            if (RecordColumns()[col].type == ColumnType::Text)
                texts << st.asText(col);
            else
                numbers.push_back(st.asDouble(col));
        rows.numbers.push_back(numbers);
        rows.texts.push_back(texts);
    }
    return rows;
}

// Every array of the table equals the plain rows, bit for bit; the first difference is reported.
::testing::AssertionResult sameRecords(const RecordTable& table, const Rows& expected) {
    if (table.rowCount() != int(expected.numbers.size()))
        return ::testing::AssertionFailure()
               << table.rowCount() << " records, expected " << expected.numbers.size();
    for (int row = 0; row < table.rowCount(); ++row) {
        int n = 0, t = 0;
        for (int c = 0; c < table.columnCount(); ++c) {
            const std::string name = table.column(c).name.toStdString();
            if (table.column(c).type == ColumnType::Text) {
                if (table.text(c, row) != expected.texts[row][t++])
                    return ::testing::AssertionFailure() << "record " << row << " " << name << ": \""
                                                         << table.text(c, row).toStdString() << "\"";
            } else {
                const double want = expected.numbers[row][n++], got = table.number(c, row);
                if (std::memcmp(&want, &got, sizeof want) != 0)
                    return ::testing::AssertionFailure()
                           << "record " << row << " " << name << ": " << got << " instead of " << want;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class ParallelLoad : public ::testing::Test {
protected:
    void SetUp() override {
        conn.attach(db.params());
        const fb::ScriptResult r = fb::ExecuteScript(conn, fillScript());
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }
    schema::TempDatabase db;
    fb::Connection conn;
};

LoadOptions inHalves() {
    LoadOptions o;
    o.parallelFrom = 0;
    return o;
}

} // namespace

TEST_F(ParallelLoad, HalvesGiveExactlyTheArraysOfOnePlainRead) {
    const Rows plain = readPlainly(conn, kKey);
    ASSERT_EQ(plain.numbers.size(), size_t(kRecords + 1));
    LoadInfo info;
    const auto parallel = LoadOrderRecords(conn, kKey, inHalves(), &info);
    EXPECT_TRUE(sameRecords(*parallel, plain));
    // The later half begins at the pair of records exactly in the middle of the time range.
    EXPECT_EQ(info.secondRecords, 1501);
    EXPECT_FALSE(info.readAgain);

    LoadOptions whole;
    whole.parallelFrom = std::numeric_limits<int>::max();
    const auto single = LoadOrderRecords(conn, kKey, whole, &info);
    EXPECT_TRUE(sameRecords(*single, plain));
    EXPECT_EQ(info.secondRecords, 0);
}

TEST_F(ParallelLoad, OrdersThatCannotBeSplitAreReadWhole) {
    htrbtest::Exec(conn, "INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, TC_01) VALUES (20, 1, 2.5)");
    htrbtest::Exec(conn, "INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, TC_01) VALUES (20, 2, 3.5)");
    for (const int key : {kKey + 1, 20, 21}) { // one time stamp, none at all, no records
        LoadInfo info;
        const auto table = LoadOrderRecords(conn, key, inHalves(), &info);
        EXPECT_TRUE(sameRecords(*table, readPlainly(conn, key))) << key;
        EXPECT_EQ(info.secondRecords, 0) << key;
    }
}

TEST_F(ParallelLoad, ChangesCommittedBetweenTheTwoViewsAreNotMixedIn) {
    // Whatever is committed after the first transaction started, the load is the order as it was then.
    const struct {
        const char* change;
        bool readAgain; // the later half changed: read whole through the first transaction
    } cases[] = {
        {"INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, ZEITPUNKT) VALUES (7, 5000, TIMESTAMP '2024-03-05 "
         "00:00:00')",
         true},
        {"UPDATE MESSDATEN SET TC_01 = 999 WHERE AUFTRAGKEY = 7 AND SATZNR = 2900", true},
        {"UPDATE MESSDATEN SET TC_01 = 999 WHERE AUFTRAGKEY = 7 AND SATZNR = 20", false},
        {"DELETE FROM MESSDATEN WHERE AUFTRAGKEY = 7 AND SATZNR = 10", false},
        {"DELETE FROM MESSDATEN WHERE AUFTRAGKEY = 7", true},
    };
    fb::Connection writer;
    writer.attach(db.params());
    for (const auto& c : cases) {
        const Rows before = readPlainly(conn, kKey);
        LoadOptions o = inHalves();
        o.beforeSecondView = [&] { htrbtest::Exec(writer, c.change); };
        LoadInfo info;
        const auto table = LoadOrderRecords(conn, kKey, o, &info);
        EXPECT_TRUE(sameRecords(*table, before)) << c.change;
        EXPECT_EQ(info.readAgain, c.readAgain) << c.change;
        EXPECT_NE(readPlainly(conn, kKey).numbers, before.numbers) << c.change << ": the change is committed";
    }
}
