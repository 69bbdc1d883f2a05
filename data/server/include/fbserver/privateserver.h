#pragma once
// A private Firebird server on a loopback port, for the tests, the benchmarks and the demo: the
// installed server binary (firebird3.0-server) run from a folder of its own, with no system service.
//
// The folder holds everything the server uses and writes, so it never meets another engine:
//   root/             FIREBIRD: the system's firebird.conf plus port, bind address and security database
//   lock/             FIREBIRD_LOCK, apart from the embedded engine's lock folder
//   security3.fdb     its own security database with a SYSDBA password made for this folder
//   SYSDBA.password   ISC_USER / ISC_PASSWORD lines (mode 0600), as the Debian package writes them
//   server.state      host, port and pid of the running server
//   firebird.out      what the server prints
// The password goes to the server through its security database and to clients through this file;
// never through a command line.
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace htrb::fbserver {

// A failure to set up, start, find or end a server; the text is German and names the cause.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};

// How clients reach a running server.
struct Access {
    QString folder;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    qint64 pid = 0;
    QString user = QStringLiteral("SYSDBA");
    QString password; // never logged or printed
    // The connection string of a database file on this server: "127.0.0.1/3051:/path/db.fdb".
    QString databaseName(const QString& path) const;
};

struct StartOptions {
    QString folder;
    quint16 port = 0;           // 0: a free port on 127.0.0.1
    QStringList allowedFolders; // database files only in these folders; empty: anywhere
    int startTimeoutMs = 15000;
};

// Sets up the folder (the first time also the security database and its password, which later
// starts keep) and starts the server; a server still running from the folder is ended first.
// Throws Error, leaving no server process behind.
Access Start(const StartOptions& options);
// Ends the server of the folder by its recorded pid (TERM, then KILL after a grace period).
// False when no server of this folder ran. A recorded pid that is not this folder's server is
// never signalled.
bool Stop(const QString& folder);
// The running server of the folder; throws Error when it has none or it no longer runs.
Access ReadAccess(const QString& folder);
// The process runs and is the server started from access.folder.
bool IsRunning(const Access& access);

// The server the test suite shares: HTRB_TEST_SERVER names its folder. Nothing when the variable is
// unset; throws Error with the reason when it names no running server.
std::optional<Access> TestServer();

} // namespace htrb::fbserver
