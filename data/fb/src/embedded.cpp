#include "fb/embedded.h"

#include "fb/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace htrb::fb {
namespace {

const char kModeLine[] = "ServerMode = SuperClassic";
// What the engine loads code or settings from, below the root folder.
const char* const kLinkedFromSystem[] = {"plugins", "firebird.msg", "UDF", "lib"};
const char* const kRootFiles[] = {"firebird.conf", "plugins.conf", "intl/fbintl.conf", "intl/libfbintl.so"};

QString& preparedBase() {
    static QString base;
    return base;
}

QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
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
    for (const char* name : kLinkedFromSystem) {
        const QString target = system + '/' + QLatin1String(name);
        if (QFileInfo::exists(target))
            require(QFile::link(target, dir + '/' + QLatin1String(name)), dir + '/' + QLatin1String(name));
    }
}

QString DefaultEngineFolder() {
#ifdef Q_OS_WIN
    const QString common = qEnvironmentVariable("ProgramData", QStringLiteral("C:/ProgramData"));
    return QDir::cleanPath(common + QStringLiteral("/htrb/firebird"));
#else
    return QStringLiteral("/var/lib/htrb/firebird");
#endif
}

QString EmbeddedBaseFolder() {
    const QString configured = qEnvironmentVariable("HTRB_FIREBIRD_DIR");
    if (!configured.isEmpty()) return QDir::cleanPath(QFileInfo(configured).absoluteFilePath());
    return DefaultEngineFolder();
}

QString PreparedEngineFolder() {
    return preparedBase();
}

namespace {

#ifdef Q_OS_UNIX
bool isMyGroup(gid_t gid) {
    if (gid == getegid() || gid == getgid()) return true;
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? n : 0);
    if (n > 0 && getgroups(n, groups.data()) == n)
        for (gid_t g : groups)
            if (g == gid) return true;
    return false;
}

// Another local user could change the entry at path: its owner is neither this user nor root (an
// owner may change the mode whatever the group is), or others (or a foreign group) may write it.
QString foreignAccess(const QString& path, bool followLinks) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if ((followLinks ? stat(name.constData(), &st) : lstat(name.constData(), &st)) != 0) return {};
    const bool trustedOwner = st.st_uid == getuid() || st.st_uid == 0;
    if (!trustedOwner)
        return QStringLiteral("%1 gehört einem anderen Benutzer (uid %2)").arg(path).arg(st.st_uid);
    if (S_ISLNK(st.st_mode)) return {};
    if (st.st_mode & S_IWOTH) return QStringLiteral("%1 ist für alle Benutzer beschreibbar").arg(path);
    if ((st.st_mode & S_IWGRP) && !isMyGroup(st.st_gid))
        return QStringLiteral("%1 ist für eine fremde Gruppe (gid %2) beschreibbar").arg(path).arg(st.st_gid);
    return {};
}

// A parent that others may write without the sticky bit lets them swap the folder itself.
QString openParent(const QString& path) {
    const QString parent = QFileInfo(path).absolutePath();
    struct stat st {};
    if (stat(QFile::encodeName(parent).constData(), &st) != 0) return {};
    if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX))
        return QStringLiteral("%1 ist für alle Benutzer beschreibbar").arg(parent);
    return {};
}
#endif

} // namespace

QStringList EngineFolderProblems(const QString& base, const QString& system) {
    QStringList problems;
    if (!QFileInfo::exists(base)) return problems;
#ifdef Q_OS_UNIX
    auto add = [&](const QString& problem) {
        if (!problem.isEmpty()) problems << problem;
    };
    add(openParent(base));
    add(foreignAccess(base, true));
    for (const char* dir : {"root", "root/intl", "lock"})
        add(foreignAccess(base + '/' + QLatin1String(dir), false));
    for (const char* file : kRootFiles)
        add(foreignAccess(base + QStringLiteral("/root/") + QLatin1String(file), false));
#endif
    // The engine loads its plugins through these links: they must lead into the installed engine.
    for (const char* name : kLinkedFromSystem) {
        const QFileInfo link(base + QStringLiteral("/root/") + QLatin1String(name));
        if (!link.exists() && !link.isSymLink()) continue;
        const QString wanted = canonical(system + '/' + QLatin1String(name));
        if (system.isEmpty() || !link.isSymLink() || canonical(link.filePath()) != wanted)
            problems
                << QStringLiteral("%1 führt nicht in die installierte Firebird-Engine").arg(link.filePath());
    }
    return problems;
}

QString EngineMarkerPath(const QString& database) {
    return database + QStringLiteral(".engine");
}

namespace {

QString readMarker(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// Written aside and renamed into place, so a reader never sees half a name.
bool writeMarker(const QString& path, const QString& base) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(base.toUtf8() + '\n');
    return f.commit();
}

} // namespace

void GuardEmbeddedDatabase(const QString& database, const QString& base, bool creating) {
    const QString marker = EngineMarkerPath(database);
    const QString mine = canonical(base);
    if (!creating) {
        if (!QFileInfo::exists(database)) return; // the engine says what is wrong with the name
        const QString named = readMarker(marker);
        if (!named.isEmpty()) {
            if (canonical(named) == mine) return;
            throw Error(
                QStringLiteral("Die Datenbank %1 wird mit dem Firebird-Verzeichnis %2 betrieben, dieses "
                               "Programm ist auf %3 eingestellt. Alle Programme einer Datenbank müssen "
                               "dasselbe Verzeichnis verwenden (HTRB_FIREBIRD_DIR); sonst wird die "
                               "Datenbank beschädigt. Vermerk: %4")
                    .arg(database, named, mine, marker));
        }
    }
    // Two processes writing the marker at once write the same name, or the loser is refused on
    // its next attachment; a folder where no marker can be written still works, unguarded.
    if (!writeMarker(marker, mine)) qWarning("Firebird-Vermerk nicht schreibbar: %s", qPrintable(marker));
}

namespace {

// A new folder is shared by the group of its creator (set-group-id, so the lock files the engine
// creates keep that group); nobody else may enter it.
void makeSharedFolder(const QString& dir) {
    if (QFileInfo::exists(dir)) return;
    require(QDir().mkpath(dir),
            dir + QStringLiteral(" (einmal als root anlegen oder HTRB_FIREBIRD_DIR setzen)"));
#ifdef Q_OS_UNIX
    chmod(QFile::encodeName(dir).constData(), S_IRWXU | S_IRWXG | S_ISGID);
#endif
}

} // namespace

EmbeddedEnvironment PrepareEmbeddedEnvironment() {
    const QString base = EmbeddedBaseFolder();
    EmbeddedEnvironment env{base + QStringLiteral("/root"), base + QStringLiteral("/lock")};
    const QString system = SystemFirebirdRoot();
    const QStringList problems = EngineFolderProblems(base, system);
    if (!problems.isEmpty())
        throw Error(QStringLiteral("Firebird-Verzeichnis %1 nicht sicher: ").arg(base) +
                    problems.join(QStringLiteral("; ")));
    makeSharedFolder(base);
    makeSharedFolder(env.lock);
    if (!rootIsComplete(env.root)) {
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
    preparedBase() = base;
    return env;
}

} // namespace htrb::fb
