#pragma once
// A fresh database from the project's schema in a temporary folder, removed with the object.
// For tests and benchmarks.
//
// When HTRB_TEST_SERVER names the folder of a running private server (htrbdb server start), test
// databases are created and opened through that server instead of the embedded engine: the same
// tests then run over TCP with the server's password.
#include "fb/db.h"
#include <QTemporaryDir>

namespace htrb::schema {

// The connection string of a test database file: the file itself, or the test server's
// "127.0.0.1/port:file". Throws fb::Error when HTRB_TEST_SERVER names no running server.
QString TestDatabaseName(const QString& file);
// Connection parameters for a test database name (the test server's password when there is one).
fb::ConnectParams TestParams(const QString& database);
// The test server's password, empty on the embedded engine.
QString TestServerPassword();

class TempDatabase {
public:
    TempDatabase();                        // throws fb::Error when the database cannot be created
    QString path() const { return path_; } // the connection string
    QString folder() const { return dir_.path(); }
    fb::ConnectParams params() const;

private:
    QTemporaryDir dir_;
    QString path_;
};

} // namespace htrb::schema
