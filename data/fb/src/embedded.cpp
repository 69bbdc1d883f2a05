#include "fb/embedded.h"

#include "fb/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace htrb::fb {
namespace {

const char kModeLine[] = "ServerMode = SuperClassic";

// One folder per user: the numeric id on Unix, where login names may be missing in services.
QString userTag() {
#ifdef Q_OS_UNIX
    return QString::number(getuid());
#else
    const QString name = qEnvironmentVariable("USERNAME");
    return name.isEmpty() ? QStringLiteral("user") : name;
#endif
}

} // namespace

QString SystemFirebirdRoot() {
    QStringList candidates;
    for (const QFileInfo& d :
         QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates << d.filePath() + QStringLiteral("/firebird/3.0");
    candidates << QStringLiteral("/usr/lib/firebird/3.0") << QStringLiteral("/opt/firebird");
    for (const QString& c : candidates)
        if (QFileInfo::exists(c + QStringLiteral("/intl/libfbintl.so")) &&
            QFileInfo::exists(c + QStringLiteral("/plugins")))
            return c;
    return {};
}

namespace {

bool rootIsComplete(const QString& root) {
    QFile conf(root + QStringLiteral("/firebird.conf"));
    if (!conf.open(QIODevice::ReadOnly)) return false;
    return conf.readAll().contains(kModeLine) &&
           QFileInfo::exists(root + QStringLiteral("/intl/libfbintl.so")) &&
           QFileInfo::exists(root + QStringLiteral("/plugins"));
}

void require(bool ok, const QString& what) {
    if (!ok) throw Error(QStringLiteral("Firebird-Verzeichnis nicht erstellbar: ") + what);
}

void copyFile(const QString& from, const QString& to) {
    require(QFile::copy(from, to), to); // copies the target of a symbolic link, not the link
}

} // namespace

void BuildFirebirdRoot(const QString& system, const QString& dir, const QByteArray& settings) {
    require(QDir().mkpath(dir + QStringLiteral("/intl")), dir);
    QFile source(system + QStringLiteral("/firebird.conf"));
    require(source.open(QIODevice::ReadOnly), source.fileName());
    QFile conf(dir + QStringLiteral("/firebird.conf"));
    require(conf.open(QIODevice::WriteOnly), conf.fileName());
    conf.write(source.readAll());
    conf.write("\n");
    conf.write(settings);
    require(conf.flush(), conf.fileName());
    conf.close();
    copyFile(system + QStringLiteral("/plugins.conf"), dir + QStringLiteral("/plugins.conf"));
    // The character sets must be real files here, or the engine reports WIN1252 as not installed.
    copyFile(system + QStringLiteral("/intl/fbintl.conf"), dir + QStringLiteral("/intl/fbintl.conf"));
    copyFile(system + QStringLiteral("/intl/libfbintl.so"), dir + QStringLiteral("/intl/libfbintl.so"));
    for (const char* name : {"plugins", "firebird.msg", "UDF", "lib"}) {
        const QString target = system + '/' + QLatin1String(name);
        if (QFileInfo::exists(target))
            require(QFile::link(target, dir + '/' + QLatin1String(name)), dir + '/' + QLatin1String(name));
    }
}

QString EmbeddedBaseFolder() {
    const QString configured = qEnvironmentVariable("HTRB_FIREBIRD_DIR");
    if (!configured.isEmpty()) return QDir::cleanPath(configured);
    return QDir::tempPath() + QStringLiteral("/htrb-firebird-") + userTag();
}

EmbeddedEnvironment PrepareEmbeddedEnvironment() {
    const QString base = EmbeddedBaseFolder();
    EmbeddedEnvironment env{base + QStringLiteral("/root"), base + QStringLiteral("/lock")};
    require(QDir().mkpath(env.lock), env.lock);
    if (!rootIsComplete(env.root)) {
        const QString system = SystemFirebirdRoot();
        if (system.isEmpty())
            throw Error(QStringLiteral("Firebird-Engine (firebird3.0-server-core) nicht gefunden"));
        // Built aside and renamed into place, so processes starting together never see half a folder.
        const QString staging = QStringLiteral("%1/root.%2.%3")
                                    .arg(base)
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(QRandomGenerator::global()->generate());
        BuildFirebirdRoot(system, staging,
                          QByteArrayLiteral("# Several processes open the same embedded database: one engine "
                                            "mode for all of them.\n") +
                              kModeLine + '\n');
        if (!QDir().rename(staging, env.root)) {
            QDir(staging).removeRecursively();
            require(rootIsComplete(env.root), env.root);
        }
    }
    qputenv("FIREBIRD", QFile::encodeName(env.root));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(env.lock));
    return env;
}

} // namespace htrb::fb
