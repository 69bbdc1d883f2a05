// The embedded engine's folder: one per machine, safe from other local users, and the same for
// every process on a database (a marker beside the database refuses a process set up otherwise).
#include "fb/db.h"
#include "fb/embedded.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace htrb::fb;

namespace {

// A missing file and an empty one both read as an empty string.
QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// ASSERT in a void helper ends only this helper; the failure is still recorded for the calling
// test.
void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    // Records whether the variable was set as well as its value, since the destructor restores an
    // unset variable and an empty one differently.
    explicit EnvGuard(const char* name)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
    ~EnvGuard() {
        if (had_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray value_;
};

} // namespace

// With HTRB_FIREBIRD_DIR unset, three different TMPDIR values all give DefaultEngineFolder.
TEST(EngineFolder, OneMachineWideFolderWhateverTheTemporaryFolder) {
    EnvGuard dir("HTRB_FIREBIRD_DIR"), tmp("TMPDIR");
    qunsetenv("HTRB_FIREBIRD_DIR");
    QStringList seen;
    for (const char* t : {"/tmp", "/var/tmp/user-a", "/home/b/tmp"}) {
        qputenv("TMPDIR", t);
        seen << EmbeddedBaseFolder();
    }
    EXPECT_EQ(seen, QStringList(3, DefaultEngineFolder()));
    // A configured folder is made absolute and cleaned: /srv/htrb/../htrb/engine becomes
    // /srv/htrb/engine.
    qputenv("HTRB_FIREBIRD_DIR", "/srv/htrb/../htrb/engine");
    EXPECT_EQ(EmbeddedBaseFolder(), "/srv/htrb/engine");
}

TEST(EngineFolder, AMarkerBesideTheDatabaseRefusesAnotherFolder) {
    QTemporaryDir dir;
    ConnectParams params;
    params.database = dir.filePath("HTRB_519.fdb");
    params.password = "gravelpit";
    const QString marker = EngineMarkerPath(params.database);
    // create must overwrite this stale marker with this process's folder rather than compare
    // against it.
    writeFile(marker, "/ein/alter/Ordner\n"); // left behind by a deleted database: a new one replaces it
    Connection conn;
    conn.create(params);
    conn.detach();
    // The marker holds the canonical path of the prepared folder, so the expectation is canonical
    // too.
    const QString mine = QDir(PreparedEngineFolder()).canonicalPath();
    EXPECT_EQ(readFile(marker), mine);

    const struct {
        const char* name;
        QByteArray marker; // empty: no marker
        bool attaches;
    } cases[] = {
        {"same folder", mine.toUtf8() + "\n", true},
        {"same folder by another spelling", (PreparedEngineFolder() + "/root/..").toUtf8(), true},
        {"no marker yet", {}, true},
        {"another folder", "/tmp/htrb-firebird-1000\n", false},
    };
    // Removing first makes the no-marker case start without a file and gives every other case
    // exactly its own marker.
    for (const auto& c : cases) {
        QFile::remove(marker);
        if (!c.marker.isEmpty()) writeFile(marker, c.marker);
        Connection other;
        if (c.attaches) {
            EXPECT_NO_THROW(other.attach(params)) << c.name;
            // A matching marker is left as it was, so the other spelling stays in the file;
            // canonicalizing what is read makes all attaching cases comparable.
            EXPECT_EQ(QDir(readFile(marker)).canonicalPath(), mine) << c.name;
            continue;
        }
        try {
            other.attach(params);
            ADD_FAILURE() << c.name << ": attached with another engine folder";
        } catch (const Error& e) {
            EXPECT_TRUE(e.serverText().startsWith("Die Datenbank " + params.database +
                                                  " wird mit dem "
                                                  "Firebird-Verzeichnis /tmp/htrb-firebird-1000 betrieben"))
                << e.serverText().toStdString();
            // The refusal names the marker's folder first and this process's folder later in the
            // same message.
            EXPECT_TRUE(e.serverText().contains(mine)) << c.name;
        }
        EXPECT_FALSE(other.connected()) << c.name;
        // A refused attach leaves the marker untouched, so the process using the other folder
        // still attaches.
        EXPECT_EQ(readFile(marker), "/tmp/htrb-firebird-1000") << "the marker stays as it was";
    }
}

#ifdef Q_OS_UNIX
TEST(EngineFolder, AFolderOtherUsersCouldChangeIsRefused) {
    // Each case builds a real root folder from the installed engine, so the engine must be
    // installed.
    const QString system = SystemFirebirdRoot();
    ASSERT_FALSE(system.isEmpty());
    const bool root = getuid() == 0; // only root can give a file to another user here
    const struct {
        const char* name;
        std::function<void(const QString& base)> spoil;
        const char* problem; // empty: safe
        bool needsRoot;
    } cases[] = {
        {"as built", [](const QString&) {}, "", false},
        {"configuration writable by all",
         [](const QString& b) { chmod(QFile::encodeName(b + "/root/firebird.conf"), 0666); },
         "/root/firebird.conf ist für alle Benutzer beschreibbar", false},
        {"lock folder writable by all", [](const QString& b) { chmod(QFile::encodeName(b + "/lock"), 0777); },
         "/lock ist für alle Benutzer beschreibbar", false},
        {"plugins replaced by a folder",
         [](const QString& b) {
             // A real folder in place of the link is refused even if it were empty or identical:
             // the entry must be a symbolic link.
             QFile::remove(b + "/root/plugins");
             QDir().mkpath(b + "/root/plugins");
         },
         "/root/plugins führt nicht in die installierte Firebird-Engine", false},
        {"plugins linked elsewhere",
         [](const QString& b) {
             QFile::remove(b + "/root/plugins");
             // The link stays inside the engine folder, so its canonical target differs from the
             // system's plugins folder.
             QFile::link(b + "/lock", b + "/root/plugins");
         },
         "/root/plugins führt nicht in die installierte Firebird-Engine", false},
        {"folder of another user",
         [](const QString& b) {
             // Only root may give a file away; uid 4242 must be neither this user nor 0 to count
             // as foreign.
             ASSERT_EQ(chown(QFile::encodeName(b + "/root").constData(), 4242, 4242), 0);
         },
         "/root gehört einem anderen Benutzer (uid 4242)", true},
        {"character set of another user",
         [](const QString& b) {
             ASSERT_EQ(chown(QFile::encodeName(b + "/root/intl/libfbintl.so").constData(), 4242, 4242), 0);
         },
         "/root/intl/libfbintl.so gehört einem anderen Benutzer (uid 4242)", true},
        {"configuration of another user in one of our groups",
         [](const QString& b) {
             // A foreign owner is refused even with one of our groups, since an owner may change
             // the mode at will.
             ASSERT_EQ(chown(QFile::encodeName(b + "/root/firebird.conf").constData(), 4242, getgid()), 0);
         },
         "/root/firebird.conf gehört einem anderen Benutzer (uid 4242)", true},
        {"writable by a foreign group",
         [](const QString& b) {
             ASSERT_EQ(chown(QFile::encodeName(b + "/root/plugins.conf").constData(), getuid(), 4242), 0);
             // 0664 adds group write, which counts as foreign only because 4242 is none of this
             // process's groups.
             chmod(QFile::encodeName(b + "/root/plugins.conf"), 0664);
         },
         "/root/plugins.conf ist für eine fremde Gruppe (gid 4242) beschreibbar", true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) continue;
        QTemporaryDir dir;
        const QString base = dir.filePath("engine");
        // Built without the staging rename or the checks of PrepareEmbeddedEnvironment, so every
        // case spoils a fresh folder in its own temporary directory.
        BuildFirebirdRoot(system, base + "/root", "ServerMode = SuperClassic\n");
        QDir().mkpath(base + "/lock");
        // 0770 leaves the lock folder writable by owner and group only, so the as-built case
        // reports nothing.
        chmod(QFile::encodeName(base + "/lock"), 0770);
        c.spoil(base);
        const QStringList problems = EngineFolderProblems(base, system);
        if (QString(c.problem).isEmpty()) {
            EXPECT_TRUE(problems.isEmpty()) << c.name << ": " << problems.join("; ").toStdString();
        } else {
            // Each spoil changes one entry, so exactly one problem is expected, with the base
            // folder in front.
            EXPECT_EQ(problems, QStringList{base + c.problem}) << c.name;
        }
    }
    // A base that does not exist yet reports no problems, since it is created afterwards.
    EXPECT_TRUE(EngineFolderProblems("/nicht/da", system).isEmpty());
}

TEST(EngineFolder, PreparingAnUnsafeFolderFailsInGermanAndChangesNothing) {
    EnvGuard dir("HTRB_FIREBIRD_DIR");
    QTemporaryDir tmp;
    const QString base = tmp.filePath("engine");
    QDir().mkpath(base + "/lock");
    // A lock folder writable by all must be caught before anything is created or any variable is
    // set.
    chmod(QFile::encodeName(base + "/lock"), 0777);
    qputenv("HTRB_FIREBIRD_DIR", QFile::encodeName(base));
    const QByteArray lockBefore = qgetenv("FIREBIRD_LOCK");
    try {
        PrepareEmbeddedEnvironment();
        ADD_FAILURE() << "an unsafe engine folder was used";
    } catch (const Error& e) {
        EXPECT_EQ(e.serverText(), "Firebird-Verzeichnis " + base + " nicht sicher: " + base +
                                      "/lock ist für alle Benutzer beschreibbar");
    }
    EXPECT_EQ(qgetenv("FIREBIRD_LOCK"), lockBefore);
    // The check runs before the root folder is built, so none exists.
    EXPECT_FALSE(QFileInfo::exists(base + "/root"));
}

TEST(EngineFolder, ANewFolderIsSharedByItsGroupOnly) {
    // All three are guarded because preparing sets FIREBIRD and FIREBIRD_LOCK besides reading
    // HTRB_FIREBIRD_DIR.
    EnvGuard dir("HTRB_FIREBIRD_DIR"), lock("FIREBIRD_LOCK"), fbroot("FIREBIRD");
    QTemporaryDir tmp;
    const QString base = tmp.filePath("engine");
    const QString before = EmbeddedBaseFolder();
    qputenv("HTRB_FIREBIRD_DIR", QFile::encodeName(base));
    const EmbeddedEnvironment env = PrepareEmbeddedEnvironment();
    struct stat st {};
    for (const QString& d : {base, env.lock}) {
        ASSERT_EQ(stat(QFile::encodeName(d).constData(), &st), 0);
        // 07777 keeps the permission and special bits; the expected value is 02770, rwx for owner
        // and group plus set-group-id.
        EXPECT_EQ(st.st_mode & 07777, unsigned(S_IRWXU | S_IRWXG | S_ISGID)) << d.toStdString();
    }
    EXPECT_TRUE(EngineFolderProblems(base, SystemFirebirdRoot()).isEmpty());
    // This process's engine keeps the folder it was loaded with.
    qputenv("HTRB_FIREBIRD_DIR", QFile::encodeName(before));
    // Preparing again with the earlier folder sets the prepared base back, which no EnvGuard
    // restores, so later tests see the run's folder.
    PrepareEmbeddedEnvironment();
}
#endif
