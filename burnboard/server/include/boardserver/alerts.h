#pragma once
// Alerts: the one watcher of all strands (it runs in the board program, so a strand program that died is
// noticed too). It compares what the board read with the alerts open and says which begin, end or are
// due for a reminder; the sender hands each notice to the configured command.
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <fb/db.h>
#include <live/alertkinds.h>
#include <map>

namespace board {

// Minutes may have decimals ("0,1"), so that a short trial need not wait for whole minutes.
struct AlertSettings {
    double offlineMinutes = 5;  // [ALARM] Offline_Minuten: controller link down this long
    double databaseMinutes = 5; // [ALARM] DB_Minuten: database unreachable this long
    double dumpMinutes = 30;    // [ALARM] Dump_Minuten: the oldest dump file waits this long
    double reminderHours = 0;   // [ALARM] Erinnerung_Stunden: 0 sends no reminder
};

namespace kind = htrb::live::alertkind;

struct Alert {
    QString strand; // empty: the whole installation (the database)
    QString kind;
    QString text;
    QDateTime since;
    QDateTime remindedAt;
};

// What goes to the command: an alert beginning, ending ("behoben") or reminding.
struct Notice {
    enum class Phase { Begins, Ends, Reminds };
    Phase phase = Phase::Begins;
    QString key; // the alert's, the same for its beginning, reminders and end
    QString strand, kind, text;
    QDateTime time;
};

class AlertWatcher {
public:
    explicit AlertWatcher(const AlertSettings& settings = {}) : settings_(settings) {}

    // `strands` as /api/strands shows them, `databaseOk`: the board's last read worked, `databaseWritable`:
    // the database also took a write (the strand programs store their records and rows through it).
    QList<Notice> evaluate(const QJsonArray& strands, bool databaseOk, const QDateTime& now,
                           bool databaseWritable = true);

    // What is wrong with the backups of this machine ("Keine Sicherung", "Letzte Sicherung fehlgeschlagen",
    // too old); empty when they are fine. Holds until cleared, whatever the database does.
    void setBackupAlarm(const QString& text) { backupAlarm_ = text; }

    // Takes over alerts a previous run left open (by key); those the next round no longer sees end then.
    void resume(const std::map<QString, Alert>& alerts, const QDateTime& now);
    // Open alerts by key.
    const std::map<QString, Alert>& open() const { return open_; }
    // The strand's open alerts, and those of the whole installation, as the board shows them.
    QJsonArray openFor(const QString& strand) const;

private:
    struct Condition {
        Alert alert;
        double delayMinutes = 0;
    };
    void collect(const QJsonObject& strand, std::map<QString, Condition>& holding);

    AlertSettings settings_;
    QString backupAlarm_;
    std::map<QString, Alert> open_;
    std::map<QString, QDateTime> holdingSince_; // conditions that wait for their delay
    std::map<QString, QSet<int>> measured_;     // per strand and order: positions seen measuring
};

// Keeps every alert in the database (ALARME): a row when it begins, its end time when it ends. While the
// database is away the rows wait and are written in order when it answers again.
class AlertJournal {
public:
    void note(const Notice& notice);
    // Writes what waits; false when the database refused (the rest keeps waiting).
    bool flush(htrb::fb::Connection& connection);
    int waiting() const { return int(pending_.size()); }
    // Reads the rows a previous run left open, keeps their ids and returns them as alerts by key.
    std::map<QString, Alert> resume(htrb::fb::Connection& connection);

private:
    QList<Notice> pending_;
    std::map<QString, int> ids_; // open alerts' rows by key
};

// Whether the database takes a write now (tried and rolled back); reads may work while writes do not.
bool AcceptsWrites(htrb::fb::Connection& connection);

} // namespace board
