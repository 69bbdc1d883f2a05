#pragma once
// The embedded engine's own Firebird root folder.
//
// Every process that opens an embedded database must run the engine in the same server mode and
// share one lock directory, or the second process cannot open the file (or, worse, two engines
// would not see each other's locks). So all programs and tools set FIREBIRD to the project's root
// folder (the system's firebird.conf with ServerMode = SuperClassic) and FIREBIRD_LOCK to one lock
// folder before the client library loads.
//
// Location: $HTRB_FIREBIRD_DIR when set (e.g. a group-owned folder when several users share a
// database on one machine), else <temp>/htrb-firebird-<uid>; inside it "root" and "lock".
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

// The folder that holds root and lock.
QString EmbeddedBaseFolder();
// Builds the root folder when missing and sets FIREBIRD and FIREBIRD_LOCK in this process.
// Idempotent and safe when several processes start at once. Throws Error when the system's
// Firebird engine files cannot be found or the folder cannot be written.
EmbeddedEnvironment PrepareEmbeddedEnvironment();

} // namespace htrb::fb
