#pragma once
// The embedded engine's own Firebird root folder.
//
// Every process that opens an embedded database must run the engine in the same server mode and
// share one lock directory, or the second process cannot open the file (or, worse, two engines
// would not see each other's locks). So all programs and tools set FIREBIRD to the project's root
// folder (the system's firebird.conf with ServerMode = SuperClassic) and FIREBIRD_LOCK to one lock
// folder before the client library loads.
//
// Location: $HTRB_FIREBIRD_DIR when set, else one machine-wide folder (DefaultEngineFolder) that
// every account uses whatever its TMPDIR; inside it "root" and "lock". Several operators' accounts
// share it through its group. An existing folder is used only when no other local user can change
// what the engine loads from it, and a marker beside each embedded database names the folder its
// processes use, so a process set up with another folder is refused instead of corrupting the file.
#include <QByteArray>
#include <QString>

namespace htrb::fb {

struct EmbeddedEnvironment {
    QString root; // FIREBIRD
    QString lock; // FIREBIRD_LOCK
};

// The installed engine: the folder whose plugins hold the engine and whose intl holds the
// character sets; empty when no engine is installed.
QString SystemFirebirdRoot();
// A Firebird root folder in dir built from the installed engine in system: its firebird.conf
// followed by `settings`, its plugins.conf, and the character sets as real files (as links the
// engine reports WIN1252 as not installed). Throws Error when a file cannot be written.
void BuildFirebirdRoot(const QString& system, const QString& dir, const QByteArray& settings);

// The machine-wide engine folder: /var/lib/htrb/firebird (on Windows below ProgramData).
QString DefaultEngineFolder();
// The folder that holds root and lock.
QString EmbeddedBaseFolder();
// What would let another local user change the engine folder `base` (owner, group, write
// permissions, plugin links that lead elsewhere than into the installed engine `system`); empty
// when it is safe to load the engine from it. A missing folder is no problem.
QStringList EngineFolderProblems(const QString& base, const QString& system);

// The marker beside an embedded database that names the engine folder its processes use.
QString EngineMarkerPath(const QString& database);
// Before a process opens the embedded database file `database` with the engine folder `base`:
// writes the marker when there is none and throws Error (in German) when it names another folder.
// `creating`: a new database replaces a marker left behind by a deleted one.
void GuardEmbeddedDatabase(const QString& database, const QString& base, bool creating);
// The base folder this process's engine was prepared with (empty before).
QString PreparedEngineFolder();
// Builds the root folder when missing and sets FIREBIRD and FIREBIRD_LOCK in this process.
// Idempotent and safe when several processes start at once. Throws Error when the system's
// Firebird engine files cannot be found or the folder cannot be written.
EmbeddedEnvironment PrepareEmbeddedEnvironment();

} // namespace htrb::fb
