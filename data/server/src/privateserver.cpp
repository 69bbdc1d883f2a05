/*
 * Sets up and runs a private Firebird server from one folder. Start rebuilds the root with this
 * run's settings and creates the security database through isql only when it or the password is
 * missing. It then launches the server binary detached, waits until it accepts on its loopback
 * port and records host, port and pid in server.state. Stop, ReadAccess and IsRunning read that
 * state back. On Linux, isServerOf checks that the process runs the server binary with this
 * folder's root before any pid is signalled or trusted. Start first ends an earlier server of the
 * folder; on a port it picked itself it tries up to three times.
 */
#include "fbserver/privateserver.h"

#include "fb/embedded.h"
#include "fb/error.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <qzlib/process.h>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

namespace htrb::fbserver {
namespace {

const char kStateFile[] = "server.state";
const char kPasswordFile[] = "SYSDBA.password";
const char kSecurityDb[] = "security3.fdb";
const char kOutputFile[] = "firebird.out";
// Milliseconds a TERM gets before end sends KILL; after KILL, end waits up to 2000 ms more.
constexpr int kStopGraceMs = 5000;

// The first candidate that is a regular file, and executable when asked for; empty when none
// qualifies.
QString firstFile(const QStringList& candidates, bool executable) {
    for (const QString& c : candidates) {
        const QFileInfo f(c);
        if (f.isFile() && (!executable || f.isExecutable())) return c;
    }
    return {};
}

QString serverBinary() {
    const QString found =
        firstFile({QStringLiteral("/usr/sbin/firebird"), QStringLiteral("/opt/firebird/bin/firebird")}, true);
    if (found.isEmpty())
        throw Error(QStringLiteral("Firebird-Server nicht installiert: /usr/sbin/firebird fehlt (Paket "
                                   "firebird3.0-server, scripts/install-deps)"));
    return found;
}

QString isqlBinary() {
    // A PATH lookup first, then the fixed install location.
    QString found = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (found.isEmpty()) found = firstFile({QStringLiteral("/opt/firebird/bin/isql")}, true);
    if (found.isEmpty()) throw Error(QStringLiteral("isql-fb nicht installiert (Paket firebird3.0-utils)"));
    return found;
}

QString securityScript() {
    const QString found = firstFile({QStringLiteral("/usr/share/firebird/3.0/security.sql"),
                                     QStringLiteral("/opt/firebird/misc/security.sql")},
                                    false);
    if (found.isEmpty())
        throw Error(QStringLiteral("security.sql des Firebird-Servers fehlt (Paket firebird3.0-server)"));
    return found;
}

// Quotes text as an SQL string literal by doubling single quotes: a'b becomes 'a''b'.
QString sqlText(const QString& text) {
    return '\'' + QString(text).replace('\'', QStringLiteral("''")) + '\'';
}

QString newPassword() {
    // sizeof kChars - 1 leaves out the terminating NUL, so bounded picks among the 57 characters;
    // 24 draws give the length the tests expect.
    static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString pw;
    for (int i = 0; i < 24; ++i)
        pw += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars - 1))]);
    return pw;
}

// The folder is made absolute once, so every derived path and the FIREBIRD value that isServerOf
// compares agree whatever the working directory.
struct Layout {
    explicit Layout(const QString& folder) : dir(QDir(folder).absolutePath()) {}
    QString path(const char* name) const { return dir + '/' + QLatin1String(name); }
    QString root() const { return path("root"); }
    QString lock() const { return path("lock"); }
    QString dir;
};

// FIREBIRD and FIREBIRD_LOCK point at the folder's root and lock. Inherited ISC_USER and
// ISC_PASSWORD are dropped, so no credentials from the caller's environment reach isql or the
// server.
QProcessEnvironment engineEnvironment(const Layout& l) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), l.root());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), l.lock());
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

// QSaveFile writes a temporary file and replaces the target only on commit, so a failed write
// leaves the old file. Permissions are set before any content is written.
void writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {}) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || (permissions && !f.setPermissions(permissions)) ||
        f.write(content) != content.size() || !f.commit())
        throw Error(QStringLiteral("Datei nicht schreibbar: ") + path);
}

// key=value lines of a file the server folder holds; empty when the file is missing.
QHash<QString, QString> readPairs(const QString& path) {
    QHash<QString, QString> pairs;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return pairs;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const int eq = line.indexOf('=');
        // eq < 1 also skips lines without '=' (eq is -1) and lines with an empty key (eq is 0).
        if (line.startsWith('#') || eq < 1) continue;
        QString value = line.mid(eq + 1).trimmed();
        // One pair of surrounding double quotes is stripped, so ISC_PASSWORD="x" reads as x.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        pairs.insert(line.left(eq).trimmed(), value);
    }
    return pairs;
}

QString passwordOf(const Layout& l) {
    return readPairs(l.path(kPasswordFile)).value(QStringLiteral("ISC_PASSWORD"));
}

// Port 3051 with allowed folder /d gives RemoteServicePort = 3051, the loopback bind, the folder's
// security database, ServerMode = Super and DatabaseAccess = Restrict /d. Several folders are
// joined with ';', and none gives Full.
QByteArray serverSettings(const Layout& l, quint16 port, const QStringList& allowed) {
    QByteArray s = "# Private server of this folder: loopback only, its own security database.\n";
    s += "RemoteServicePort = " + QByteArray::number(port) + '\n';
    s += "RemoteBindAddress = 127.0.0.1\n";
    s += "SecurityDatabase = " + QFile::encodeName(l.path(kSecurityDb)) + '\n';
    s += "ServerMode = Super\n";
    QStringList folders;
    for (const QString& f : allowed)
        folders << QDir(f).absolutePath();
    s += "DatabaseAccess = " +
         (folders.isEmpty() ? QByteArray("Full") : "Restrict " + QFile::encodeName(folders.join(';'))) + '\n';
    return s;
}

void buildRoot(const Layout& l, quint16 port, const QStringList& allowed) {
    const QString system = fb::SystemFirebirdRoot();
    if (system.isEmpty())
        throw Error(QStringLiteral("Firebird-Engine (firebird3.0-server-core) nicht gefunden"));
    // The root is rebuilt on every start, so port and allowed folders follow the current options;
    // the security database lies outside it and survives.
    QDir(l.root()).removeRecursively();
    try {
        fb::BuildFirebirdRoot(system, l.root(), serverSettings(l, port, allowed));
    } catch (const fb::Error& e) {
        throw Error(e.serverText());
    }
    // The security.db alias points at the folder's security database with RemoteAccess off, so
    // clients on the port cannot attach to it.
    writeFile(l.root() + QStringLiteral("/databases.conf"),
              "security.db = " + QFile::encodeName(l.path(kSecurityDb)) +
                  "\n{\n    RemoteAccess = false\n}\n");
}

// The security database with SYSDBA and a new password, made by isql on the embedded engine of the
// server's own root (so CREATE USER reaches this security database). The password travels on
// isql's standard input.
void createSecurityDatabase(const Layout& l) {
    // CREATE DATABASE fails on an existing file, and an old password file must not outlive the
    // database it belonged to.
    QFile::remove(l.path(kSecurityDb));
    QFile::remove(l.path(kPasswordFile));
    QFile script(securityScript());
    if (!script.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Nicht lesbar: ") + script.fileName());
    const QString password = newPassword();
    QByteArray input = "CREATE DATABASE " + sqlText(l.path(kSecurityDb)).toUtf8() + ";\n";
    input += script.readAll();
    input += "\nCREATE OR ALTER USER SYSDBA PASSWORD " + sqlText(password).toUtf8() +
             " USING PLUGIN Srp;\nCOMMIT;\n";

    QProcess isql;
    qz::InheritOnlyStandardChannels(isql);
    isql.setProcessEnvironment(engineEnvironment(l));
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // -b makes isql stop at the first error with a non-zero exit code, which the check below
    // relies on; merged channels put all its messages in one read.
    isql.start(isqlBinary(), {QStringLiteral("-q"), QStringLiteral("-b")});
    if (!isql.waitForStarted()) throw Error(QStringLiteral("isql-fb startet nicht: ") + isql.errorString());
    isql.write(input);
    // Closing the write channel ends isql's input, so it exits after the script instead of
    // waiting.
    isql.closeWriteChannel();
    const bool finished = isql.waitForFinished(120000);
    if (!finished) isql.kill();
    if (!finished || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0) {
        // A half-made security database is removed so the next Start creates it again; the
        // password file is written only after success.
        QFile::remove(l.path(kSecurityDb));
        throw Error(QStringLiteral("Sicherheitsdatenbank nicht erstellbar: ") +
                    QString::fromLocal8Bit(isql.readAll()).trimmed());
    }
    writeFile(l.path(kPasswordFile),
              "# SYSDBA of the private Firebird server in this folder\nISC_USER=SYSDBA\nISC_PASSWORD=" +
                  password.toUtf8() + '\n',
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Port 0 lets the system choose. The probe closes when it leaves scope, so the port is free but
// not reserved.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw Error(QStringLiteral("Kein freier Port auf 127.0.0.1"));
    return probe.serverPort();
}

bool portIsFree(quint16 port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

bool accepts(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // Each attempt waits at most 250 ms; waitListening calls this in a loop.
    return s.waitForConnected(250);
}

// A process that still runs (a zombie does not) and is the server started with this folder's root.
bool isServerOf(qint64 pid, const Layout& l) {
    if (pid <= 0) return false;
#ifdef Q_OS_LINUX
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    QFile stat(proc + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray s = stat.readAll();
    // The command name in /proc/<pid>/stat is in parentheses and may itself contain ')' or spaces.
    // So the state letter is taken two bytes after the last ')'; Z means a zombie.
    const int close = s.lastIndexOf(')');
    if (close < 0 || s.mid(close + 2, 1) == "Z") return false;
    const QString exe = QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget();
    // Canonical paths let a binary reached through a symlink match the installed server.
    if (QFileInfo(exe).canonicalFilePath() != QFileInfo(serverBinary()).canonicalFilePath()) return false;
    // The server moves to the temporary folder; its environment still names its root.
    QFile environ(proc + QStringLiteral("/environ"));
    if (!environ.open(QIODevice::ReadOnly)) return false;
    // environ is NUL-separated. An exact FIREBIRD=<root> entry ties the process to this folder, so
    // a reused pid of another program or of another folder's server never matches.
    return environ.readAll().split('\0').contains("FIREBIRD=" + QFile::encodeName(l.root()));
#elif defined(Q_OS_UNIX)
    Q_UNUSED(l);
    // Without /proc only liveness can be checked: signal 0 succeeds when the pid exists and may be
    // signalled.
    return ::kill(pid_t(pid), 0) == 0;
#else
    Q_UNUSED(l);
    return false;
#endif
}

void signal(qint64 pid, bool hard) {
#ifdef Q_OS_UNIX
    ::kill(pid_t(pid), hard ? SIGKILL : SIGTERM);
#else
    Q_UNUSED(pid);
    Q_UNUSED(hard);
#endif
}

// Polls every 20 ms; true once the pid is no longer this folder's server, false when ms run out
// first.
bool waitGone(qint64 pid, const Layout& l, int ms) {
    QDeadlineTimer deadline(ms);
    while (isServerOf(pid, l)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

void end(qint64 pid, const Layout& l) {
    signal(pid, false);
    if (!waitGone(pid, l, kStopGraceMs)) {
        signal(pid, true);
        // The outcome after KILL is not checked; end returns either way.
        waitGone(pid, l, 2000);
    }
}

QString outputTail(const Layout& l) {
    QFile f(l.path(kOutputFile));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The last 400 bytes of the server's output, used in the error text of a failed start.
    return QString::fromLocal8Bit(f.readAll().right(400)).trimmed();
}

// startDetached leaves the server running after this QProcess is gone. Stdout truncates
// firebird.out and stderr appends to it, so the file holds only this launch's output.
qint64 launch(const Layout& l) {
    QProcess p;
    qz::InheritOnlyStandardChannels(p);
    p.setProgram(serverBinary());
    p.setWorkingDirectory(l.dir);
    p.setProcessEnvironment(engineEnvironment(l));
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(l.path(kOutputFile));
    p.setStandardErrorFile(l.path(kOutputFile), QIODevice::Append);
    qint64 pid = 0;
    if (!p.startDetached(&pid))
        throw Error(QStringLiteral("Firebird-Server startet nicht: ") + p.errorString());
    return pid;
}

// Waits until the server accepts connections on its port; false when it ended or the time ran out.
bool waitListening(qint64 pid, const Layout& l, quint16 port, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!isServerOf(pid, l)) return false;
        // Liveness is checked again after connecting, because something else may accept on the
        // port while the server has already exited.
        if (accepts(port)) return isServerOf(pid, l);
        QThread::msleep(50);
    }
    return false;
}

} // namespace

QString Access::databaseName(const QString& path) const {
    return QStringLiteral("%1/%2:%3").arg(host).arg(port).arg(path);
}

Access Start(const StartOptions& options) {
    const Layout l(options.folder);
    // mkpath on lock creates the folder itself as well.
    if (!QDir().mkpath(l.lock())) throw Error(QStringLiteral("Ordner nicht erstellbar: ") + l.lock());
    // Called only for its check: a missing binary throws before any running server is stopped.
    serverBinary();
    // An earlier server of this folder would hold its port and files; stopping it also removes its
    // stale state file.
    Stop(l.dir);
    if (options.port && !portIsFree(options.port))
        throw Error(QStringLiteral("Port %1 auf 127.0.0.1 ist belegt").arg(options.port));
    // A port chosen here may be taken by someone else before the server binds it: then once more.
    const int attempts = options.port ? 1 : 3;
    QString failure;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const quint16 port = options.port ? options.port : freePort();
        buildRoot(l, port, options.allowedFolders);
        // Creates the security database on the first start, or when the password file or its
        // ISC_PASSWORD is missing; otherwise the existing password is kept across restarts.
        if (!QFileInfo::exists(l.path(kSecurityDb)) || passwordOf(l).isEmpty()) createSecurityDatabase(l);
        const qint64 pid = launch(l);
        if (waitListening(pid, l, port, options.startTimeoutMs)) {
            Access a;
            a.folder = l.dir;
            a.port = port;
            a.pid = pid;
            a.password = passwordOf(l);
            // The state file is written only after the server listens, so ReadAccess never finds a
            // server that is not ready.
            writeFile(l.path(kStateFile),
                      QStringLiteral("host=%1\nport=%2\npid=%3\n").arg(a.host).arg(port).arg(pid).toUtf8());
            return a;
        }
        // A launch that never became ready is ended here, so a failed Start leaves no process
        // behind.
        end(pid, l);
        failure = QStringLiteral("Firebird-Server auf 127.0.0.1:%1 nicht bereit (%2)")
                      .arg(port)
                      .arg(outputTail(l).isEmpty() ? QStringLiteral("ohne Ausgabe") : outputTail(l));
    }
    throw Error(failure);
}

bool Stop(const QString& folder) {
    const Layout l(folder);
    // A missing file or pid reads as 0, which isServerOf rejects, so nothing is signalled and Stop
    // returns false.
    const qint64 pid = readPairs(l.path(kStateFile)).value(QStringLiteral("pid")).toLongLong();
    const bool running = isServerOf(pid, l);
    if (running) end(pid, l);
    // The state file goes even when its pid was dead or foreign, so a later ReadAccess reports it
    // missing.
    QFile::remove(l.path(kStateFile));
    return running;
}

Access ReadAccess(const QString& folder) {
    const Layout l(folder);
    const auto state = readPairs(l.path(kStateFile));
    if (state.isEmpty())
        throw Error(QStringLiteral("Kein Firebird-Server in %1 gestartet (%2 fehlt)").arg(l.dir, kStateFile));
    Access a;
    a.folder = l.dir;
    // A host missing from the file falls back to 127.0.0.1.
    a.host = state.value(QStringLiteral("host"), a.host);
    a.port = quint16(state.value(QStringLiteral("port")).toUInt());
    a.pid = state.value(QStringLiteral("pid")).toLongLong();
    a.password = passwordOf(l);
    // Liveness is checked before the password, so a dead server is reported as not running even
    // when its password file is gone.
    if (!IsRunning(a))
        throw Error(QStringLiteral("Firebird-Server aus %1 (pid %2) läuft nicht mehr").arg(l.dir).arg(a.pid));
    if (a.password.isEmpty())
        throw Error(QStringLiteral("Passwort des Firebird-Servers fehlt in %1/%2").arg(l.dir, kPasswordFile));
    return a;
}

bool IsRunning(const Access& access) {
    return isServerOf(access.pid, Layout(access.folder));
}

std::optional<Access> TestServer() {
    const QString folder = qEnvironmentVariable("HTRB_TEST_SERVER");
    if (folder.isEmpty()) return std::nullopt;
    try {
        return ReadAccess(folder);
    } catch (const Error& e) {
        // The variable's name goes in front of the reason, so the failure points at the
        // environment setting.
        throw Error(QStringLiteral("Testserver (HTRB_TEST_SERVER): ") + e.text());
    }
}

} // namespace htrb::fbserver
