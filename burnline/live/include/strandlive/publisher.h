#pragma once
// The strand's live row: what its window shows (link, state label, fault, order, progress, the values of
// the nine positions) as a JSON object, written to the database at most every few seconds so that the
// board and every station see it. Publishing never gets in the way of record storage: while the
// database refuses writes it is skipped, without a message.
#include <strand/strand.h>

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <fb/db.h>
#include <functional>

namespace burnline {

// The strand's window as its live row; `offlineSince` is invalid while the link is up.
QJsonObject LiveStateOf(const Strand& strand, const QDateTime& offlineSince);

class LivePublisher : public QObject {
    Q_OBJECT
public:
    // Where the row goes: the program's own attachment, used only while it takes writes.
    struct Database {
        std::function<bool()> takesWrites;
        std::function<htrb::fb::Connection&()> connection;
    };
    static constexpr int kIntervalMs = 5000;

    LivePublisher(const Strand& strand, Database database, int intervalMs = kIntervalMs,
                  QObject* parent = nullptr);

    // Writes the row now; false when skipped (database refusing writes, the row too large).
    bool publish();
    int published() const { return published_; }

private:
    void noteLink();

    const Strand& strand_;
    Database database_;
    QTimer timer_;
    bool online_ = false;
    QDateTime offlineSince_;
    int published_ = 0;
};

} // namespace burnline
