// htrbdb: creates the system's database from the project's schema and checks an existing one.
//
//   htrbdb create DBPATH   new database (dialect 3, character set WIN1252); never overwrites
//   htrbdb check DBPATH    lists what the programs need and the database lacks
//   htrbdb env             shell lines that give isql-fb the programs' embedded engine settings
//
// DBPATH is a file path (embedded engine) or host:path (Firebird server). User and password come
// from ISC_USER / ISC_PASSWORD (defaults SYSDBA and the system's default password), so the
// password never shows on a command line.
#include "fb/embedded.h"
#include "schema/schema.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

const char kUsage[] = "usage: htrbdb create DBPATH | htrbdb check DBPATH | htrbdb env\n";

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 2 && args[0] == QLatin1String("create")) return create(args[1], out);
        if (args.size() == 2 && args[0] == QLatin1String("check")) return check(args[1], out);
        if (args.size() == 1 && args[0] == QLatin1String("env")) return env(out);
    } catch (const htrb::fb::Error& e) {
        err << "htrbdb: " << e.serverText();
        if (!e.sqlText().isEmpty()) err << "\n" << e.sqlText();
        err << "\n";
        return 1;
    }
    err << kUsage;
    return 2;
}
