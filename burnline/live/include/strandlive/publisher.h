#pragma once
// The strand's live row: what its window shows (link, state label, fault, order, progress, the values of
// the nine positions) as a JSON object, written to the database at most every few seconds so that the
// board and every station see it. Publishing never gets in the way of record storage: while the
// database refuses writes it is skipped, without a message. With each publication the strand's open
// alerts are read back for the message area.
#include <strand/strand.h>

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <array>
#include <fb/db.h>
#include <functional>
#include <map>

namespace burnline {

// The latest limit event of each position under the controller's order, taken from the records the
// controller hands out: the controller switches a position off on such an event, and its text says why.
class PositionEvents {
public:
    // Every record the controller hands out; `orderKey`: the order the controller holds now.
    void onRecord(const protocol::RecordAnswer& record, int orderKey);
    // The event text of position 1 … 9; empty when none came under this order.
    QString textOf(int position) const;

private:
    int orderKey_ = 0;
    std::array<QString, protocol::kModules> texts_;
};

// Dump files waiting for the back-fill: how many, and the time of the oldest.
struct DumpCensus {
    int count = 0;
    QDateTime oldest; // invalid when none wait
};
// The dump files (F<key>-<record>.txt) in `folder` whose order key `belongs` to the strand.
DumpCensus CountDumpFiles(const QString& folder, const std::function<bool(int)>& belongs);

// The strand's window as its live row; `offlineSince` is invalid while the link is up.
QJsonObject LiveStateOf(const Strand& strand, const QDateTime& offlineSince,
                        const PositionEvents* events = nullptr, const DumpCensus& dumps = {},
                        const QDateTime& now = QDateTime::currentDateTime());

// The strand's open alerts (ALARME without end) by id, with their texts; not the one that says its
// strand program is silent. Throws fb::Error.
std::map<int, QString> ReadOpenAlerts(htrb::fb::Connection& connection, const QString& strand);

// What the message area says about the strand's alerts: each open alert once when it begins (or is
// first seen) and once when it ends.
class AlertFeed {
public:
    struct Line {
        QString text;
        bool begins = true;
        bool operator==(const Line&) const = default;
    };
    // `open`: the strand's open alerts now. The lines to show, in the order of the alerts.
    QList<Line> update(const std::map<int, QString>& open);

private:
    std::map<int, QString> shown_;
};

class LivePublisher : public QObject {
    Q_OBJECT
public:
    // Where the row goes: the program's own attachment, used only while it takes writes.
    struct Database {
        std::function<bool()> takesWrites;
        std::function<htrb::fb::Connection&()> connection;
    };
    static constexpr int kIntervalMs = 5000;

    LivePublisher(Strand& strand, Database database, int intervalMs = kIntervalMs, QObject* parent = nullptr);

    // Where the dump files of the records the database refused are kept (Temppath by default).
    void setDumpFolder(const QString& folder) { dumpFolder_ = folder; }

    // Writes the row now; false when skipped (database refusing writes, the row too large).
    bool publish();
    int published() const { return published_; }

signals:
    // An alert of the strand began (`begins`) or ended: for the message area.
    void alertNoted(const QString& text, bool begins);

private:
    void noteLink();
    bool keyOfStrand(htrb::fb::Connection& connection, int key);
    void readAlerts(htrb::fb::Connection& connection);

    Strand& strand_;
    Database database_;
    QTimer timer_;
    bool online_ = false;
    QDateTime offlineSince_;
    int published_ = 0;
    PositionEvents events_;
    QString dumpFolder_;
    QHash<int, bool> strandKeys_; // order keys of dump files: this strand's or not
    AlertFeed alerts_;
};

} // namespace burnline
