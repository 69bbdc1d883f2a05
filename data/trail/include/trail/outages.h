#pragma once
// Outages of a strand in the change trail: the controller link and the database going away and coming
// back, each as one entry with the time the station noticed it. The entries go through the trail queue,
// so those of a database outage wait in its spool file and are written afterwards with their own times.
#include "trail/queue.h"

#include <QString>
#include <functional>

namespace htrb::trail {

// FELD of an outage entry: what went away; BESCHREIBUNG: whether it began or ended.
namespace Outage {
inline const QString Link = QStringLiteral("Verbindung zur Steuerung");
inline const QString Database = QStringLiteral("Datenbank");
inline const QString Begins = QStringLiteral("Beginn");
inline const QString Ends = QStringLiteral("Ende");
} // namespace Outage

class OutageRecorder {
public:
    // `messnr`: the order the strand runs at that moment (empty: none).
    OutageRecorder(Queue& queue, QString strand, std::function<QString()> messnr);

    // The link's and the database's state as their owners report it; a first "up" without an outage
    // before it (the start of the program) is no entry.
    void linkChanged(bool up) { changed(Outage::Link, up, linkDown_); }
    void databaseChanged(bool up) { changed(Outage::Database, up, databaseDown_); }

private:
    void changed(const QString& what, bool up, bool& down);

    Queue& queue_;
    QString strand_;
    std::function<QString()> messnr_;
    bool linkDown_ = false, databaseDown_ = false;
};

} // namespace htrb::trail
