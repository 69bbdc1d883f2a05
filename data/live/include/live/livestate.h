#pragma once
// The live state of the strands: each strand program writes what its window shows into LIVESTATUS,
// one row per strand holding a JSON object; the board and its alert watcher read every row.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <fb/db.h>
#include <vector>

namespace htrb::live {

// The width of LIVESTATUS.DATEN.
constexpr int kMaxDataLength = 8000;

// Writes the strand's row, replacing the one before, with the database's time stamp. A no-wait
// transaction: a lock never makes the caller wait. false when the object does not fit (nothing is
// written); throws fb::Error when the database refuses the write.
bool WriteLiveRow(fb::Connection& connection, const QString& strand, const QJsonObject& data);

struct LiveRow {
    QString strand;
    QJsonObject data;      // empty when the stored text is no JSON object
    QDateTime updated;     // by the database's clock
    qint64 ageSeconds = 0; // since the update, by the database's clock
};

// Every strand's row, ordered by strand. Throws fb::Error.
std::vector<LiveRow> ReadLiveRows(fb::Connection& connection);

} // namespace htrb::live
