/*
 * Exercises the private server end to end in temporary folders. The first test starts a server and
 * checks the password file's mode and that the password is absent from the server's /proc cmdline
 * and environ. It then checks refused logins and paths, and that stopping and restarting keeps the
 * password and data. The second test plants a foreign pid and takes a port to check those
 * refusals; the third checks how TestServer reads HTRB_TEST_SERVER. failureOf turns either error
 * type into its text, so expectations match on messages.
 */
#include "fb/db.h"
#include "fbserver/privateserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace htrb;

namespace {

// Only database and password are set; every other field keeps the value ConnectParams starts with.
fb::ConnectParams paramsOn(const fbserver::Access& a, const QString& path, const QString& password) {
    fb::ConnectParams p;
    p.database = a.databaseName(path);
    p.password = password;
    return p;
}

int64_t count(fb::Connection& c, const QString& sql) {
    fb::Transaction tx(c);
    fb::Statement st(c);
    st.prepare(tx, sql);
    st.execute(tx);
    return st.asInt(0);
}

// Empty when f throws nothing; exceptions of any other type propagate and fail the test.
QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const fb::Error& e) {
        return e.serverText();
    } catch (const fbserver::Error& e) {
        return e.text();
    }
    return {};
}

// Empty when the /proc file cannot be opened.
QByteArray procFile(qint64 pid, const char* name) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One server's life: clients need the folder's password, databases go only where allowed, a restart
// keeps password and data, and the password shows in no command line or environment of the server.
TEST(PrivateServer, ServesOnlyWithItsPasswordKeepsDataAcrossRestartsAndEndsByPid) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("server"), allowed = tmp.filePath("data");
    QDir().mkpath(allowed);
    // Port 0 lets Start pick a free port; the data folder is the only place databases may be
    // created.
    const fbserver::Access a = fbserver::Start({folder, 0, {allowed}});
    ASSERT_TRUE(fbserver::IsRunning(a));
    EXPECT_EQ(a.password.size(), 24);
    // Any group or other read or write bit on the password file fails the next check.
    const auto others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFile(folder + "/SYSDBA.password").permissions() & others);
    EXPECT_FALSE(procFile(a.pid, "cmdline").contains(a.password.toUtf8()));
    EXPECT_FALSE(procFile(a.pid, "environ").contains(a.password.toUtf8()));

    const QString db = allowed + "/t.fdb";
    {
        fb::Connection c;
        c.create(paramsOn(a, db, a.password));
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM RDB$DATABASE"), 1);
    }
    // The outside case creates instead of attaching, because no database exists at that path; the
    // other two attach to the database made above.
    const struct {
        const char* name;
        QString path, password;
        const char* says;
    } refused[] = {
        {"wrong password", db, "falsch", "user name and password are not defined"},
        {"no password", db, "", "user name and password are not defined"},
        {"outside the allowed folders", tmp.filePath("t.fdb"), a.password,
         "not allowed by server configuration"},
    };
    for (const auto& r : refused) {
        fb::Connection c;
        const QString failure = failureOf([&] {
            if (QString(r.name).startsWith("outside"))
                c.create(paramsOn(a, r.path, r.password));
            else
                c.attach(paramsOn(a, r.path, r.password));
        });
        EXPECT_TRUE(failure.contains(r.says)) << r.name << ": " << failure.toStdString();
    }

    EXPECT_TRUE(fbserver::Stop(folder));
    EXPECT_FALSE(fbserver::IsRunning(a));
    // The first Stop removed server.state, so the second finds no pid to end.
    EXPECT_FALSE(fbserver::Stop(folder)) << "nothing runs any more";
    const QString gone = failureOf([&] {
        fb::Connection c;
        c.attach(paramsOn(a, db, a.password));
    });
    // With the server gone, the client cannot reach the port at all, so the message is a network
    // error rather than a login failure.
    EXPECT_TRUE(gone.contains("network request")) << gone.toStdString();

    // A restart from the same folder reuses the security database and its password, so the earlier
    // password still opens the earlier database.
    const fbserver::Access again = fbserver::Start({folder, 0, {allowed}});
    EXPECT_EQ(again.password, a.password);
    EXPECT_EQ(fbserver::ReadAccess(folder).port, again.port);
    {
        fb::Connection c;
        c.attach(paramsOn(again, db, again.password));
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM RDB$DATABASE"), 1);
    }
    EXPECT_TRUE(fbserver::Stop(folder));
}

// A pid left in the folder that belongs to another process is neither signalled nor taken for the
// server; a taken port and an empty folder fail with their reason.
TEST(PrivateServer, ForeignPidTakenPortAndMissingServerAreRefused) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("server");
    QDir().mkpath(folder);
    QProcess other;
    other.start("sleep", {"30"});
    ASSERT_TRUE(other.waitForStarted());
    QFile state(folder + "/server.state");
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    // port=1 is never used: ReadAccess fails on the foreign pid's running check first.
    state.write("host=127.0.0.1\nport=1\npid=" + QByteArray::number(other.processId()) + "\n");
    state.close();

    EXPECT_TRUE(failureOf([&] { fbserver::ReadAccess(folder); }).contains("läuft nicht mehr"));
    // Stop must leave the sleep process running and still delete server.state, which the next
    // ReadAccess then reports missing.
    EXPECT_FALSE(fbserver::Stop(folder));
    EXPECT_EQ(other.state(), QProcess::Running);
    EXPECT_TRUE(failureOf([&] { fbserver::ReadAccess(folder); }).contains("server.state fehlt"));

    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    // With no state file, Stop does nothing, and the port check comes before any root is built, so
    // the taken port gives exactly this message.
    EXPECT_EQ(failureOf([&] {
                  fbserver::Start({folder, taken.serverPort(), {}});
              }),
              QString("Port %1 auf 127.0.0.1 ist belegt").arg(taken.serverPort()));
    other.kill();
    other.waitForFinished();
}

TEST(PrivateServer, TestServerComesFromTheEnvironment) {
    QTemporaryDir tmp;
    qunsetenv("HTRB_TEST_SERVER");
    EXPECT_FALSE(fbserver::TestServer().has_value());
    // A folder without server.state makes ReadAccess throw, and TestServer puts the variable's
    // name in front of that text.
    qputenv("HTRB_TEST_SERVER", tmp.path().toUtf8());
    const QString failure = failureOf([] { fbserver::TestServer(); });
    EXPECT_TRUE(failure.startsWith("Testserver (HTRB_TEST_SERVER): Kein Firebird-Server"))
        << failure.toStdString();
    qunsetenv("HTRB_TEST_SERVER");
}
