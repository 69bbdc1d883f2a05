#pragma once
// The board's regular work: read every strand anew, let the watcher compare, show its open alerts on the
// board, keep them in the database and hand their notices to the alert command. The database may be away
// at start and come and go later: the board keeps serving what it read last, and a long outage is an
// alert of its own.
#include "boardserver/alerts.h"
#include "boardserver/alertsender.h"
#include "boardserver/boardmodel.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace board {

class BoardService : public QObject {
    Q_OBJECT
public:
    struct Database {
        std::function<void()> open; // called until it succeeds; throws fb::Error
        std::function<htrb::fb::Connection&()> connection;
    };
    BoardService(Database database, const AlertSettings& alerts, const QString& alertCommand,
                 AlertSender::Timing sending = AlertSender::Timing{}, QObject* parent = nullptr);

    BoardModel& model() { return model_; }
    AlertSender& sender() { return sender_; }
    const AlertWatcher& watcher() const { return watcher_; }
    const AlertJournal& journal() const { return journal_; }
    bool databaseOk() const { return databaseOk_; }

    // The backup folder of this machine ([BACKUP] Ordner); its state is an alert while it exists.
    void watchBackups(const QString& folder) { backupFolder_ = folder; }

    // One round now; `now` is the watcher's clock.
    void tick(const QDateTime& now = QDateTime::currentDateTime());
    // Rounds every `ms`.
    void start(int ms);

private:
    Database database_;
    bool opened_ = false;
    bool resumed_ = false; // the alerts a previous run left open are taken over
    bool databaseOk_ = true;
    bool writable_ = true;
    QString backupFolder_;
    BoardModel model_;
    AlertWatcher watcher_;
    AlertJournal journal_;
    AlertSender sender_;
    QTimer timer_;
};

} // namespace board
