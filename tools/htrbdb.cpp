// htrbdb: creates the system's database from the project's schema and checks an existing one.
//
//   htrbdb create DBPATH   new database (dialect 3, character set WIN1252); never overwrites
//   htrbdb check DBPATH    lists what the programs need and the database lacks
//   htrbdb env             shell lines that give isql-fb the programs' embedded engine settings
//   htrbdb server start DIR [--port N] [--allow FOLDER]...
//                          a private Firebird server on 127.0.0.1 run from DIR (tests, benchmarks,
//                          demo); its SYSDBA password is in DIR/SYSDBA.password, never printed
//   htrbdb server stop DIR ends that server by its pid (exit code 1 when none ran)
//   htrbdb backup DBPATH [FOLDER] [--keep-days N]
//                          a verified, compressed backup in FOLDER (default /var/lib/htrb/backup);
//                          then deletes this database's backups older than N days (default 14)
//   htrbdb restore BACKUP DBPATH [--replace]
//                          restores a backup into a new database (over an existing one only with
//                          --replace) and checks it
//
// DBPATH is a file path (embedded engine) or host:path (Firebird server). User and password come
// from ISC_USER / ISC_PASSWORD (defaults SYSDBA and the system's default password), so the
// password never shows on a command line.
#include "backup/backup.h"
#include "fb/embedded.h"
#include "fbserver/privateserver.h"
#include "schema/schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

namespace {

const char kUsage[] =
    "usage: htrbdb create DBPATH | htrbdb check DBPATH | htrbdb env\n"
    "       htrbdb server start DIR [--port N] [--allow FOLDER]... | htrbdb server stop DIR\n"
    "       htrbdb backup DBPATH [FOLDER] [--keep-days N] | htrbdb restore BACKUP DBPATH [--replace]\n";

const char kDefaultBackupFolder[] = "/var/lib/htrb/backup";

htrb::fb::ConnectParams paramsFor(const QString& database) {
    htrb::fb::ConnectParams p;
    p.database = database;
    const QString user = qEnvironmentVariable("ISC_USER");
    if (!user.isEmpty()) p.user = user;
    p.password = qEnvironmentVariable("ISC_PASSWORD", QStringLiteral("gravelpit"));
    return p;
}

int create(const QString& database, QTextStream& out) {
    htrb::schema::CreateDatabase(paramsFor(database));
    out << "created " << database << "\n";
    return 0;
}

int check(const QString& database, QTextStream& out) {
    htrb::fb::Connection c;
    c.attach(paramsFor(database));
    const QStringList problems = htrb::schema::CheckSchema(c);
    for (const QString& p : problems)
        out << p << "\n";
    if (problems.isEmpty())
        out << "OK: " << database << " hat alle Tabellen, Spalten, Generator, Trigger und Prozeduren\n";
    return problems.isEmpty() ? 0 : 1;
}

int env(QTextStream& out) {
    const auto e = htrb::fb::PrepareEmbeddedEnvironment();
    out << "export FIREBIRD='" << e.root << "'\n";
    out << "export FIREBIRD_LOCK='" << e.lock << "'\n";
    return 0;
}

// Options after "server start DIR"; false on anything unknown.
bool parseStart(const QStringList& options, htrb::fbserver::StartOptions& o) {
    for (int i = 0; i < options.size(); ++i) {
        const bool hasValue = i + 1 < options.size();
        if (options[i] == QLatin1String("--port") && hasValue) {
            bool ok = false;
            o.port = options[++i].toUShort(&ok);
            if (!ok) return false;
        } else if (options[i] == QLatin1String("--allow") && hasValue) {
            o.allowedFolders << options[++i];
        } else {
            return false;
        }
    }
    return true;
}

int server(const QStringList& args, QTextStream& out, QTextStream& err) {
    namespace srv = htrb::fbserver;
    if (args.size() >= 3 && args[1] == QLatin1String("start")) {
        srv::StartOptions o;
        o.folder = args[2];
        if (!parseStart(args.mid(3), o)) return -1;
        const srv::Access a = srv::Start(o);
        out << "started " << a.host << '/' << a.port << " (pid " << a.pid << "), password in " << a.folder
            << "/SYSDBA.password\n";
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("stop")) {
        if (srv::Stop(args[2])) {
            out << "stopped " << args[2] << "\n";
            return 0;
        }
        err << "htrbdb: kein laufender Firebird-Server in " << args[2] << "\n";
        return 1;
    }
    return -1;
}

// "backup DBPATH [FOLDER] [--keep-days N]"; -1 on a usage error.
int backupCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    QStringList positional;
    int keepDays = 14;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--keep-days") && i + 1 < args.size()) {
            bool ok = false;
            keepDays = args[++i].toInt(&ok);
            if (!ok || keepDays < 1) return -1;
        } else {
            positional << args[i];
        }
    }
    if (positional.isEmpty() || positional.size() > 2) return -1;
    const QString folder = positional.value(1, QString::fromLatin1(kDefaultBackupFolder));
    const QDateTime now = QDateTime::currentDateTime();
    const auto r = htrb::backup::MakeBackup(paramsFor(positional[0]), folder, now);
    if (!r.ok) {
        err << "htrbdb: " << r.message << "\n";
        return 1;
    }
    out << r.message << "\n";
    for (const QString& old : htrb::backup::ApplyRetention(folder, positional[0], keepDays, now))
        out << "gelöscht (älter als " << keepDays << " Tage): " << old << "\n";
    return 0;
}

// "restore BACKUP DBPATH [--replace]"; -1 on a usage error.
int restoreCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    QStringList positional = args.mid(1);
    const bool replace = positional.removeAll(QStringLiteral("--replace")) > 0;
    if (positional.size() != 2) return -1;
    const auto r = htrb::backup::RestoreBackup(positional[0], paramsFor(positional[1]), replace);
    (r.ok ? out : err) << (r.ok ? "" : "htrbdb: ") << r.message << "\n";
    return r.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 2 && args[0] == QLatin1String("create")) return create(args[1], out);
        if (args.size() == 2 && args[0] == QLatin1String("check")) return check(args[1], out);
        if (args.size() == 1 && args[0] == QLatin1String("env")) return env(out);
        if (!args.isEmpty() && args[0] == QLatin1String("server")) {
            const int code = server(args, out, err);
            if (code >= 0) return code;
        }
        if (!args.isEmpty() && args[0] == QLatin1String("backup")) {
            const int code = backupCommand(args, out, err);
            if (code >= 0) return code;
        }
        if (!args.isEmpty() && args[0] == QLatin1String("restore")) {
            const int code = restoreCommand(args, out, err);
            if (code >= 0) return code;
        }
        if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
            out << kUsage;
            return 0;
        }
    } catch (const htrb::fbserver::Error& e) {
        err << "htrbdb: " << e.text() << "\n";
        return 1;
    } catch (const htrb::fb::Error& e) {
        err << "htrbdb: " << e.serverText();
        if (!e.sqlText().isEmpty()) err << "\n" << e.sqlText();
        err << "\n";
        return 1;
    }
    err << kUsage;
    return 2;
}
