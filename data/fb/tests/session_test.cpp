/*
 * Checks that each attachment carries the user, station and program names in its USER_SESSION
 * context, read back through RDB$GET_CONTEXT. The names come by default or from a chosen
 * SetProcessIdentity.
 */
#include "fb/db.h"
#include "fb/session.h"

#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace htrb::fb;

namespace {

// What the server holds as this attachment's user, station and program.
QStringList namedOnServer(Connection& c) {
    Transaction tx(c, TxMode::ReadOnly);
    Statement st(c);
    st.prepare(tx, "SELECT RDB$GET_CONTEXT('USER_SESSION', 'HTRB_BENUTZER'), "
                   "RDB$GET_CONTEXT('USER_SESSION', 'HTRB_STATION'), "
                   "RDB$GET_CONTEXT('USER_SESSION', 'HTRB_PROGRAMM') FROM RDB$DATABASE");
    st.execute(tx);
    return {st.asText(0), st.asText(1), st.asText(2)};
}

// Creates the database file once in a temporary folder that goes away with the object. Each test
// then attaches its own Connection with the same params.
struct Database {
    QTemporaryDir dir;
    ConnectParams params;
    Database() {
        params.database = dir.filePath("t.fdb");
        Connection c;
        c.create(params);
    }
};

} // namespace

// Every attachment names who works through it, without the program doing anything for it.
TEST(SessionIdentity, EveryAttachmentNamesTheOperatingSystemUserTheStationAndTheProgram) {
    Database db;
    Connection c;
    c.attach(db.params);
    const QStringList named = namedOnServer(c);
    ASSERT_EQ(named.size(), 3);
    EXPECT_FALSE(named[0].isEmpty());
    EXPECT_EQ(named[0], ProcessIdentity().user);
    if (geteuid() == 0) {
        EXPECT_EQ(named[0], "root");
    }
    // The station name is cut to 63 characters, the same cut the second test shows for an
    // 80-character program name.
    EXPECT_EQ(named[1], QSysInfo::machineHostName().left(63));
    EXPECT_EQ(named[2], "htrb_fb_tests");
}

TEST(SessionIdentity, AChosenIdentityIsNamedOnLaterAttachmentsAndCutToTheTrailsWidth) {
    Database db;
    const QString longName(80, 'x');
    SetProcessIdentity(SessionIdentity{"Mustermann", "PRUEF-07", longName});
    Connection c;
    c.attach(db.params);
    // The identity is reset at once after attaching. The expectation below shows that the names
    // stay with the attachment made while they were set.
    SetProcessIdentity(std::nullopt);
    EXPECT_EQ(namedOnServer(c), QStringList({"Mustermann", "PRUEF-07", longName.left(63)}));
}
