#pragma once
// One entry a program writes into the change trail itself (the order changes are written by the
// database's triggers): a run command sent to a controller, a back-fill or an outage.
#include "fb/db.h"
#include <QDateTime>
#include <QString>
#include <vector>

namespace htrb::trail {

namespace Kind {
inline const QString Command = QStringLiteral("BEFEHL");
inline const QString Backfill = QStringLiteral("NACHTRAG");
inline const QString Outage = QStringLiteral("AUSFALL"); // the controller link or the database away
} // namespace Kind

struct Entry {
    QString id;           // unique: an entry written again after an interruption is not written twice
    QDateTime time;       // when it happened, by the station's clock
    bool delayed = false; // not written at once: its own time goes in, else the server's
    QString kind;
    int orderKey = 0; // 0: the database finds it by the test number
    QString messnr;
    QString strand;
    QString what;        // the command, or the back-fill's file
    QString description; // what else there is to say
    QString user, station, program;
};

// A new entry with a fresh id, the time now and this process's identity.
Entry MakeEntry(const QString& kind, const QString& what, const QString& messnr = {}, int orderKey = 0);

// One line of the spool file and back; an unreadable line (cut by a killed process) gives no entry.
QByteArray SpoolLine(const Entry& e);
bool ParseSpoolLine(const QByteArray& line, Entry& e);

// Writes the entries in one transaction, each id at most once. Throws fb::Error.
void WriteEntries(fb::Connection& connection, const std::vector<Entry>& entries);

} // namespace htrb::trail
