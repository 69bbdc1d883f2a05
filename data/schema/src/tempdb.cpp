/*
 * Supplies test databases. When fbserver reports a test server, the database name and password
 * come from it; otherwise the plain path and a fixed password are used. TempDatabase creates the
 * full schema in a fresh temporary folder.
 */
#include "schema/tempdb.h"

#include "fbserver/privateserver.h"
#include "schema/schema.h"

namespace htrb::schema {
namespace {

// Turns the server module's error into fb::Error so that callers catch a single type.
std::optional<fbserver::Access> testServer() {
    try {
        return fbserver::TestServer();
    } catch (const fbserver::Error& e) {
        throw fb::Error(e.text());
    }
}

} // namespace

QString TestDatabaseName(const QString& file) {
    const auto server = testServer();
    return server ? server->databaseName(file) : file;
}

QString TestServerPassword() {
    const auto server = testServer();
    return server ? server->password : QString();
}

fb::ConnectParams TestParams(const QString& database) {
    fb::ConnectParams p;
    p.database = database;
    const QString serverPassword = TestServerPassword();
    p.password = serverPassword.isEmpty() ? QStringLiteral("gravelpit") : serverPassword;
    return p;
}

TempDatabase::TempDatabase() {
    if (!dir_.isValid()) throw fb::Error(QStringLiteral("Temporärer Ordner nicht erstellbar"));
    path_ = TestDatabaseName(dir_.filePath(QStringLiteral("HTRB_519.fdb")));
    CreateDatabase(params());
}

fb::ConnectParams TempDatabase::params() const {
    return TestParams(path_);
}

} // namespace htrb::schema
