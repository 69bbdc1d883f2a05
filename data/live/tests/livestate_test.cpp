/*
 * Tests the live-state rows on a temporary database built with the shipped schema updates. They
 * check that the table exists and that each strand keeps only its latest row. They also check that
 * age follows the database clock, that an oversized object is refused and that a quoted strand
 * name is stored unchanged.
 */
#include "live/livestate.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <htrbtest/db.h>
#include <schema/tempdb.h>
#include <schema/updates.h>

using namespace htrb;
using htrbtest::Exec;
using htrbtest::Scalar;

namespace {

// Members are built in order, so the temporary database exists before c attaches to it.
struct Attached {
    schema::TempDatabase db;
    fb::Connection c;
    Attached() { c.attach(db.params()); }
};

// The nested positions array checks that a whole structured object survives the round trip, not
// only flat values.
QJsonObject State(const QString& label, bool online) {
    return {{"state", label}, {"online", online}, {"positions", QJsonArray{QJsonObject{{"tc", "125,0"}}}}};
}

} // namespace

TEST(LiveState, ANewDatabaseHoldsTheTableThroughItsShippedUpdate) {
    Attached a;
    EXPECT_TRUE(schema::AppliedUpdates(a.c).contains("002_board"));
    EXPECT_EQ(Scalar(a.c, "SELECT COUNT(*) FROM LIVESTATUS"), 0);
}

TEST(LiveState, EachStrandKeepsOneRowWithItsLatestState) {
    Attached a;
    ASSERT_TRUE(live::WriteLiveRow(a.c, "STRANG_2", State("AKTIV", true)));
    ASSERT_TRUE(live::WriteLiveRow(a.c, "STRANG_1", State("Störung", true)));
    // This second write for STRANG_2 replaces its row. Two rows remain, and ordering by strand
    // puts STRANG_1 first.
    ASSERT_TRUE(live::WriteLiveRow(a.c, "STRANG_2", State("Offline", false)));

    const std::vector<live::LiveRow> rows = live::ReadLiveRows(a.c);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].strand, "STRANG_1");
    EXPECT_EQ(rows[0].data, State("Störung", true)); // the umlaut survives the WIN1252 column
    EXPECT_EQ(rows[1].strand, "STRANG_2");
    EXPECT_EQ(rows[1].data, State("Offline", false));
    EXPECT_LE(rows[1].ageSeconds, 60);
    EXPECT_TRUE(rows[1].updated.isValid());
}

// The age comes from the database's clock: a row last written 12 minutes ago reads as 720 s old.
TEST(LiveState, TheAgeOfARowIsMeasuredByTheDatabaseClock) {
    Attached a;
    ASSERT_TRUE(live::WriteLiveRow(a.c, "STRANG_1", State("AKTIV", true)));
    // Back-dates the row by 720 seconds on the server. The upper bound of 780 gives the test a
    // minute to run.
    Exec(a.c, "UPDATE LIVESTATUS SET AKTUALISIERT = DATEADD(-720 SECOND TO CURRENT_TIMESTAMP)");
    const std::vector<live::LiveRow> rows = live::ReadLiveRows(a.c);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GE(rows[0].ageSeconds, 720);
    EXPECT_LT(rows[0].ageSeconds, 780);
}

TEST(LiveState, AnObjectTooLargeForTheColumnIsNotWritten) {
    Attached a;
    // The string alone fills kMaxDataLength characters. With the key, braces and quotes, the
    // compact text is longer than the limit.
    const QJsonObject large{{"fault", QString(live::kMaxDataLength, 'x')}};
    EXPECT_FALSE(live::WriteLiveRow(a.c, "STRANG_1", large));
    EXPECT_EQ(Scalar(a.c, "SELECT COUNT(*) FROM LIVESTATUS"), 0);
}

// The strand name is a bound value: quotes in it are stored as they are.
TEST(LiveState, AStrandNameWithQuotesIsStoredAsItIs) {
    Attached a;
    ASSERT_TRUE(live::WriteLiveRow(a.c, "S'1\"; --", State("AKTIV", true)));
    const std::vector<live::LiveRow> rows = live::ReadLiveRows(a.c);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].strand, "S'1\"; --");
}
