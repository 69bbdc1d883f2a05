/*
 * Tests the schema on freshly created temporary databases. It checks that the expected column and
 * parameter lists agree with the record field table, that a new database passes CheckSchema, and
 * that the check names each damage. It also checks how the generator and the two stored procedures
 * behave. Records go in through insertRecord, which binds one parameter per field in field-table
 * order.
 */
#include "records/messdaten.h"
#include "schema/schema.h"
#include "schema/tempdb.h"

#include <QSet>
#include <gtest/gtest.h>
#include <htrbtest/db.h>

using namespace htrb;
using namespace htrb::schema;

namespace {

using htrbtest::Exec;
using htrbtest::Scalar;

// EXECUTE PROCEDURE INS_MESSDATENSATZ with every parameter bound from the record.
void insertRecord(fb::Connection& c, const TMessdaten& r) {
    QString sql = "EXECUTE PROCEDURE INS_MESSDATENSATZ ?";
    for (int i = 1; i < kMessFieldCount; ++i)
        sql += ", ?";
    fb::Transaction tx(c);
    fb::Statement st(c);
    st.prepare(tx, sql);
    int i = 0;
    // Binding by position is right only while MessFields lists the fields in the procedure's
    // parameter order, which the first test asserts.
    for (const MessField& f : MessFields()) {
        if (f.kind == MessKind::Text)
            st.setText(i, MessText(r, f));
        else if (f.kind == MessKind::DateTime)
            st.setDateTime(i, MessNumber(r, f));
        else
            st.setDouble(i, MessNumber(r, f));
        ++i;
    }
    st.execute(tx);
    tx.commit();
}

// ITrend_neg[i] is satz plus i tenths, so for satz 17 element 8 starts as 17.8 until a test
// overwrites it.
TMessdaten sampleRecord(int key, int satz) {
    TMessdaten r;
    r.AUFTRAGKEY = key;
    r.SATZNR = satz;
    r.ZEITPUNKT = 45352.5;
    r.STATUS = "OK";
    r.Trend = true;
    for (int i = 0; i < kPositions; ++i)
        r.ITrend_neg[i] = satz + i / 10.0;
    return r;
}

} // namespace

// The column set and the ordered parameter names must both agree with the field table, the names
// after uppercasing the field's parameter name.
TEST(Schema, ExpectedColumnsMatchTheRecordTables) {
    QSet<QString> messColumns, fieldColumns;
    for (const ColumnSpec& c : MessdatenColumns())
        messColumns.insert(c.name);
    for (const MessField& f : MessFields())
        fieldColumns.insert(f.column);
    EXPECT_EQ(messColumns, fieldColumns);
    ASSERT_EQ(InsMessdatensatzParams().size(), size_t(kMessFieldCount));
    for (int i = 0; i < kMessFieldCount; ++i)
        EXPECT_EQ(QString(InsMessdatensatzParams()[i].name), MessFields()[i].param.toUpper()) << i;
    EXPECT_EQ(AuftraegeColumns().size(), size_t(156));
}

TEST(Schema, CreatedDatabasePassesTheCheck) {
    TempDatabase db;
    fb::Connection c;
    c.attach(db.params());
    // An empty list is the passing result; the dialect and character set are read back as well.
    EXPECT_EQ(CheckSchema(c), QStringList());
    EXPECT_EQ(Scalar(c, "SELECT MON$SQL_DIALECT FROM MON$DATABASE"), 3);
    fb::Transaction tx(c);
    fb::Statement st(c);
    st.prepare(tx, "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE");
    st.execute(tx);
    EXPECT_EQ(st.asText(0), "WIN1252");
}

TEST(Schema, CheckNamesWhatIsMissing) {
    // Damage accumulates from case to case; each adds its own line.
    const struct {
        const char* damage;
        const char* problem;
        bool reported;
    } cases[] = {
        {"ALTER TABLE AUFTRAEGE DROP KOMMENTAR", "Spalte fehlt: AUFTRAEGE.KOMMENTAR", true},
        {"ALTER TABLE MESSDATEN ALTER ITREND_NEG_09 TYPE VARCHAR(30)",
         "Spalte MESSDATEN.ITREND_NEG_09 hat Typ VARCHAR(30)", true},
        {"DROP PROCEDURE UPD_AUFTRAG", "Prozedur fehlt: UPD_AUFTRAG", true},
        {"DROP TRIGGER AUFTRAEGE_BI", "Trigger fehlt", true},
        // The unique (AUFTRAGKEY, SATZNR) index still serves reads by order.
        {"DROP INDEX MESSDATEN_AUFTRAGKEY", "Index fehlt", false},
        {"DROP INDEX MESSDATEN_SATZ", "Index fehlt: MESSDATEN.AUFTRAGKEY", true},
    };
    TempDatabase db;
    fb::Connection c;
    c.attach(db.params());
    // The change trail's trigger names every column of AUFTRAEGE: none can go while it is there.
    Exec(c, "DROP TRIGGER AUFTRAEGE_PROTOKOLL_AU");
    // Each case adds to the damage before it, so an expected line is searched among all lines. The
    // index case expects its line to be absent because the compound index still starts with
    // AUFTRAGKEY. Only dropping that index as well makes the check complain.
    for (const auto& cs : cases) {
        Exec(c, cs.damage);
        const QString problems = CheckSchema(c).join("|");
        EXPECT_EQ(problems.contains(cs.problem), cs.reported) << cs.damage << ": " << problems.toStdString();
    }
    // Here the exact line must be an element of the list, not merely part of the joined text.
    Exec(c, "DROP GENERATOR GEN_AUFTRAEGE_ID");
    EXPECT_TRUE(CheckSchema(c).contains("Generator fehlt: GEN_AUFTRAEGE_ID"));
}

TEST(Schema, GeneratorAssignsKeysThatNeverRepeat) {
    TempDatabase db;
    fb::Connection c;
    c.attach(db.params());
    Exec(c, "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('M1')");
    Exec(c, "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('M2')");
    Exec(c, "DELETE FROM AUFTRAEGE WHERE MESSNR = 'M2'");
    // The explicit NULL still gets a key from the generator, and M3 gets 3 rather than the freed
    // 2, so the keys are 1 and 3: two distinct values.
    Exec(c, "INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY) VALUES ('M3', NULL)");
    EXPECT_EQ(Scalar(c, "SELECT COUNT(DISTINCT AUFTRAGKEY) FROM AUFTRAEGE"), 2);
    EXPECT_EQ(Scalar(c, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'M1'"), 1);
    EXPECT_EQ(Scalar(c, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'M3'"), 3);
}

TEST(Schema, InsertProcedureStoresReplacesAndRefusesWideKeys) {
    TempDatabase db;
    fb::Connection c;
    c.attach(db.params());
    TMessdaten r = sampleRecord(5, 17);
    insertRecord(c, r);
    r.STATUS = "NEU";
    r.ITrend_neg[8] = 99.5;
    insertRecord(c, r); // the same record again: replaced, not doubled
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM MESSDATEN"), 1);
    fb::Transaction tx(c);
    fb::Statement sel(c);
    sel.prepare(tx, "SELECT * FROM MESSDATEN where Auftragkey = :Auftragkey order by zeitpunkt");
    sel.setInt("Auftragkey", 5);
    sel.open(tx);
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.columnCount(), kMessFieldCount);
    EXPECT_EQ(sel.asText(sel.columnIndex("STATUS")), "NEU");
    EXPECT_EQ(sel.asDouble(sel.columnIndex("ITREND_NEG_09")), 99.5);
    // The boolean Trend field is stored as 1.
    EXPECT_EQ(sel.asInt(sel.columnIndex("TRENDBEACHTEN")), 1);
    EXPECT_TRUE(sel.isNull(sel.columnIndex("EREIGNIS"))); // empty text reads back as NULL
    EXPECT_EQ(sel.asDateTime(sel.columnIndex("ZEITPUNKT")), 45352.5);
    tx.commit();
    // 32768 is one above the largest 16-bit integer; the insert throws and the stored count stays
    // at 1.
    EXPECT_THROW(insertRecord(c, sampleRecord(32768, 1)), fb::Error);
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM MESSDATEN"), 1);
}

TEST(Schema, UpdateProcedureWritesTheRunStateOfOneOrder) {
    TempDatabase db;
    fb::Connection c;
    c.attach(db.params());
    Exec(c, "INSERT INTO AUFTRAEGE (MESSNR, STATUS) VALUES ('M1', 'Angelegt')");
    Exec(c,
         "EXECUTE PROCEDURE UPD_AUFTRAG (1, 'ab', 'Strang1', '2024-03-01 10:00', 17, 12.5, 'Versuch aktiv')");
    // Order 2 does not exist, so the call adds no row. The window count below is therefore 1, and
    // the row holds order 1's values.
    Exec(c, "EXECUTE PROCEDURE UPD_AUFTRAG (2, 'xy', 'Strang2', '2024-03-01', 1, 1, 'Versuch beendet')");
    fb::Transaction tx(c);
    fb::Statement sel(c);
    sel.prepare(tx,
                "SELECT BEDIENER, STRANG, DATUM, ANZAHLDATENSAETZE, RESTLAUFZEIT, STATUS, COUNT(*) OVER () "
                "FROM AUFTRAEGE");
    sel.open(tx);
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.asText(0), "ab");
    EXPECT_EQ(sel.asText(1), "Strang1");
    EXPECT_EQ(sel.asDateTime(2), 45352.0);
    EXPECT_EQ(sel.asInt(3), 17);
    EXPECT_EQ(sel.asDouble(4), 12.5);
    EXPECT_EQ(sel.asText(5), "Versuch aktiv");
    EXPECT_EQ(sel.asInt(6), 1);
}
