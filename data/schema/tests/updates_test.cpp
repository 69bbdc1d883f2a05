/*
 * Checks ApplyUpdates and AppliedUpdates against a new temporary database. Two test updates run
 * once, in list order, and are recorded after the shipped ones. A failing update stops the run,
 * records nothing and is tried again on the next call. A second connection that meets an update
 * claimed by an uncommitted HTRB_UPDATES row waits, then skips it. Each test builds its own
 * Attached database, so no state passes between tests.
 */
#include "schema/tempdb.h"
#include "schema/updates.h"

#include <QThread>
#include <future>
#include <gtest/gtest.h>
#include <htrbtest/db.h>

using namespace htrb;
using namespace htrb::schema;
using htrbtest::Exec;
using htrbtest::Scalar;

namespace {

// The second script switches the terminator with SET TERM, so the procedure body's semicolons stay
// inside one statement; SECOND_P returning 2 shows the body ran.
const std::vector<DatabaseUpdate> kTwoUpdates = {
    {"901_first", "CREATE TABLE FIRST_T (A INTEGER);\nINSERT INTO FIRST_T VALUES (1);"},
    {"902_second",
     "SET TERM ^ ;\nCREATE PROCEDURE SECOND_P RETURNS (X INTEGER) AS BEGIN X = 2; SUSPEND; END^\n"
     "SET TERM ; ^"},
};

// A new database already holds the shipped updates; the test updates come after them.
QStringList shippedAnd(const QStringList& names) {
    QStringList all;
    for (const DatabaseUpdate& u : ShippedUpdates())
        all << u.name;
    // Shipped names come first, the order AppliedUpdates is expected to report.
    return all + names;
}

// The database is declared before the connection, so it is constructed first and destroyed last
// and outlives the attached connection.
struct Attached {
    TempDatabase db;
    fb::Connection c;
    Attached() { c.attach(db.params()); }
};

} // namespace

TEST(DatabaseUpdates, EachRunsOnceInOrderAndIsRecorded) {
    Attached a;
    const UpdatesResult first = ApplyUpdates(a.c, kTwoUpdates);
    EXPECT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_EQ(first.applied, QStringList({"901_first", "902_second"}));
    EXPECT_EQ(Scalar(a.c, "SELECT X FROM SECOND_P"), 2);

    const UpdatesResult again = ApplyUpdates(a.c, kTwoUpdates);
    EXPECT_TRUE(again.ok());
    EXPECT_TRUE(again.applied.isEmpty());
    EXPECT_EQ(Scalar(a.c, "SELECT COUNT(*) FROM FIRST_T"), 1); // its INSERT did not run twice
    EXPECT_EQ(AppliedUpdates(a.c), shippedAnd({"901_first", "902_second"}));
}

TEST(DatabaseUpdates, AFailedUpdateStopsAndIsTriedAgainNextTime) {
    Attached a;
    // 902_broken creates FIRST_T again after 901_first made it, so it fails in the middle and
    // 903_after must not run.
    std::vector<DatabaseUpdate> updates = {kTwoUpdates[0],
                                           {"902_broken", "CREATE TABLE FIRST_T (B INTEGER)"},
                                           {"903_after", "CREATE TABLE AFTER_T (C INTEGER)"}};
    const UpdatesResult failed = ApplyUpdates(a.c, updates);
    EXPECT_EQ(failed.failed, "902_broken");
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_TRUE(failed.statement.contains("FIRST_T"));
    EXPECT_EQ(failed.applied, QStringList({"901_first"}));
    EXPECT_EQ(AppliedUpdates(a.c), shippedAnd({"901_first"}));

    updates[1].sql = "CREATE TABLE SECOND_T (B INTEGER)"; // the mended file of a later release
    const UpdatesResult mended = ApplyUpdates(a.c, updates);
    EXPECT_TRUE(mended.ok());
    // The name stays 902_broken and only its SQL changed; the failed attempt left no record, so it
    // runs now, followed by 903_after.
    EXPECT_EQ(mended.applied, QStringList({"902_broken", "903_after"}));
}

// A second program starting while the first runs an update waits for it and then finds it done,
// instead of running the script a second time (which would fail on the table it creates).
TEST(DatabaseUpdates, AProgramStartingMeanwhileFindsTheUpdateDone) {
    Attached first;
    fb::Connection second;
    second.attach(first.db.params());
    const std::vector<DatabaseUpdate> one = {kTwoUpdates[0]};

    // This uncommitted insert of the update's name stands for another program holding the claim;
    // the second connection's own claim can only finish once this transaction ends.
    fb::Transaction claim(first.c);
    fb::Statement insert(first.c);
    insert.prepare(claim, "INSERT INTO HTRB_UPDATES (NAME) VALUES ('901_first')");
    insert.execute(claim);

    auto waiting = std::async(std::launch::async, [&] { return ApplyUpdates(second, one); });
    // Half a second gives the async call time to reach the claim before the check that it is still
    // blocked.
    QThread::msleep(500);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(0)),
              std::future_status::timeout); // it waits for the claim
    // FIRST_T exists before the commit, so if the waiting call ran 901_first anyway, its CREATE
    // TABLE would fail.
    Exec(first.c, "CREATE TABLE FIRST_T (A INTEGER)");
    claim.commit();

    const UpdatesResult result = waiting.get();
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(result.applied.isEmpty());
    EXPECT_EQ(AppliedUpdates(second), shippedAnd({"901_first"}));
}

TEST(DatabaseUpdates, ANewDatabaseHoldsEveryShippedUpdate) {
    Attached a;
    QStringList shipped;
    for (const DatabaseUpdate& u : ShippedUpdates())
        shipped << u.name;
    EXPECT_EQ(AppliedUpdates(a.c), shipped);
    // A call without an update list must find nothing left to apply on a new database.
    EXPECT_TRUE(ApplyUpdates(a.c).applied.isEmpty());
}
