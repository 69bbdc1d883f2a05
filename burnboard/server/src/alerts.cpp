/*
 * Turns each round's strand rows into open alerts, each identified by a key built from strand,
 * kind and detail. collect gathers the conditions that hold now, and evaluate compares them with
 * the open alerts. It emits Ends for alerts no longer held, Begins once a condition has held past
 * its delay, and Reminds at the reminder interval. The journal writes Begins and Ends as ALARME
 * rows and keeps any notice it could not write for the next flush. Its resume reads back the rows
 * left open, which AlertWatcher::resume takes over.
 */
#include "boardserver/alerts.h"

#include <QJsonObject>
#include <fb/error.h>
#include <records/datetime.h>
#include <records/texts.h>

namespace board {
namespace {

// The key follows one alert from round to round. An empty detail still leaves the trailing
// separator, and the database and backup alerts have an empty strand, so their keys begin with
// '|'.
QString Key(const QString& strand, const QString& kind, const QString& detail = {}) {
    return strand + '|' + kind + '|' + detail;
}

// How long a position that is off without an event waits for its event record before it alerts.
constexpr double kEventWaitMinutes = 1;

// Minute precision with the date, used for the " seit" suffix and for the oldest dump file.
QString Clock(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace

// The conditions a strand shows now. A strand program that does not publish says nothing about its
// controller: the alerts it had stay open as they were.
void AlertWatcher::collect(const QJsonObject& s, std::map<QString, Condition>& holding) {
    const QString strand = s["strand"].toString();
    const QString name = s["name"].toString().isEmpty() ? strand : s["name"].toString();
    // Stores the condition under its key, with the text prefixed by the strand's display name.
    // since and remindedAt stay empty until evaluate opens it, and delay is in minutes. A later
    // hold under the same key replaces the earlier one.
    auto hold = [&](const QString& kind, const QString& detail, const QString& text, double delay = 0) {
        holding[Key(strand, kind, detail)] = {
            {strand, kind, QStringLiteral("%1: %2").arg(name, text), {}, {}}, delay};
    };
    // Only Silent is new here. The strand's other open alerts are copied back as held, so evaluate
    // neither ends them nor reopens them.
    if (!s["running"].toBool()) {
        hold(kind::Silent, {}, QStringLiteral("Strangprogramm meldet sich nicht"));
        for (const auto& [key, alert] : open_)
            if (alert.strand == strand && alert.kind != kind::Silent) holding[key] = {alert, 0};
        return;
    }
    const bool online = s["online"].toBool();
    if (!online)
        hold(kind::Offline, {}, QStringLiteral("keine Verbindung zur Steuerung"), settings_.offlineMinutes);
    const QString fault = s["fault"].toString().trimmed();
    // A fault is only taken from an online strand.
    if (online && !fault.isEmpty()) hold(kind::Fault, {}, QStringLiteral("Störung: ") + fault);
    // Dump files wait for the back-fill: an alert once the oldest waits too long, ended when none wait.
    const int dumps = s["dumpFiles"].toInt();
    const QString dumpKey = Key(strand, kind::Dump);
    // Opening needs the oldest file to wait at least dumpMinutes × 60 s, for example 30 → 1800 s.
    // Once open, the alert stays while any dump file remains, even if the waiting time reported
    // later is shorter.
    if (dumps > 0 &&
        (open_.count(dumpKey) || s["dumpWaitingSeconds"].toDouble() >= settings_.dumpMinutes * 60))
        hold(kind::Dump, {},
             QStringLiteral("%1 Dumpdatei(en) warten auf den Nachtrag (älteste von %2)")
                 .arg(dumps)
                 .arg(Clock(QDateTime::fromString(s["dumpOldest"].toString(), Qt::ISODate))));
    const QString order = s["order"].toString();
    // The order number is the detail, so each finished order is its own alert, and it ends when
    // the strand moves to another order.
    if (s["orderState"].toString() == htrb::StatusText(htrb::OrderStatus::Finished))
        hold(kind::Finished, order, QStringLiteral("Versuch beendet (Mess-Nr. %1)").arg(order));
    // Only a position seen measuring under this order counts as switched off: an empty position never
    // measured.
    QSet<int>& measured = measured_[strand + '|' + order];
    // The measured set already exists for this strand and order. Offline or without an order, no
    // PositionOff is held, so any open one ends this round.
    if (!online || order.isEmpty()) return;
    for (const QJsonValue& p : s["positions"].toArray()) {
        const int n = p["position"].toInt();
        if (!p["off"].toBool()) {
            measured.insert(n);
            continue;
        }
        // A position the controller switched off names its event; one that is merely empty has none and
        // counts only when it was seen measuring under this order (the board may start after the event).
        const QString event = p["event"].toString().trimmed();
        if (!event.isEmpty())
            hold(kind::PositionOff, QString::number(n),
                 QStringLiteral("Position %1 abgeschaltet: %2").arg(n).arg(event));
        else if (measured.contains(n) || open_.count(Key(strand, kind::PositionOff, QString::number(n))))
            // The record with the event may come a little after the status that shows the position off:
            // the alert waits for it a minute before it goes out without.
            hold(kind::PositionOff, QString::number(n), QStringLiteral("Position %1 abgeschaltet").arg(n),
                 kEventWaitMinutes);
    }
}

QList<Notice> AlertWatcher::evaluate(const QJsonArray& strands, bool databaseOk, const QDateTime& now,
                                     bool databaseWritable) {
    std::map<QString, Condition> holding;
    // The "schreiben" detail keeps the two database alerts on separate keys. A change between
    // unreachable and read-only ends one and starts the other after its own delay.
    if (!databaseOk || !databaseWritable) {
        const QString text = databaseOk ? QStringLiteral("Datenbank nimmt keine Daten an")
                                        : QStringLiteral("Datenbank nicht erreichbar");
        holding[Key({}, kind::Database, databaseOk ? QStringLiteral("schreiben") : QString())] = {
            {{}, kind::Database, text, {}, {}}, settings_.databaseMinutes};
        // Without the database (or its writes) the strands' rows are old: their alerts stay as they were.
        for (const auto& [key, alert] : open_)
            if (alert.kind != kind::Database) holding[key] = {alert, 0};
    } else {
        for (const QJsonValue& s : strands)
            collect(s.toObject(), holding);
    }
    // Held whatever the database state, with no delay.
    if (!backupAlarm_.isEmpty())
        holding[Key({}, kind::Backup)] = {
            {{}, kind::Backup, QStringLiteral("Datensicherung: ") + backupAlarm_, {}, {}}, 0};

    QList<Notice> notices;
    // Every open alert not held this round gets an Ends notice with " – behoben" and is removed.
    for (auto it = open_.begin(); it != open_.end();) {
        if (holding.count(it->first)) {
            ++it;
            continue;
        }
        notices.append({Notice::Phase::Ends, it->first, it->second.strand, it->second.kind,
                        it->second.text + " – behoben", now});
        it = open_.erase(it);
    }
    // Drops the start times of conditions that stopped before their delay ran out, so their clock
    // restarts the next time they appear.
    for (auto it = holdingSince_.begin(); it != holdingSince_.end();)
        it = holding.count(it->first) ? std::next(it) : holdingSince_.erase(it);

    for (auto& [key, condition] : holding) {
        if (open_.count(key)) continue;
        // try_emplace keeps the first time the condition was seen. With offlineMinutes 10 and a
        // first sighting at 08:00, the check at 08:09 (540 s < 600) skips it. At 08:10 it opens
        // with " seit <08:00>".
        const QDateTime since = holdingSince_.try_emplace(key, now).first->second;
        if (since.secsTo(now) < qint64(condition.delayMinutes * 60)) continue;
        Alert alert = condition.alert;
        alert.since = since;
        // The first reminder comes reminderHours after opening.
        alert.remindedAt = now;
        if (condition.delayMinutes > 0) alert.text += QStringLiteral(" seit ") + Clock(since);
        open_[key] = alert;
        // The open alert now carries since, so the start time is no longer needed.
        holdingSince_.erase(key);
        notices.append({Notice::Phase::Begins, key, alert.strand, alert.kind, alert.text, now});
    }

    // Zero or negative hours disable reminders. 2.5 h gives a reminder every 9000 s per open
    // alert.
    if (settings_.reminderHours > 0) {
        const qint64 every = qint64(settings_.reminderHours * 3600);
        for (auto& [key, alert] : open_) {
            if (alert.remindedAt.secsTo(now) < every) continue;
            alert.remindedAt = now;
            notices.append(
                {Notice::Phase::Reminds, key, alert.strand, alert.kind, "Erinnerung: " + alert.text, now});
        }
    }
    return notices;
}

void AlertWatcher::resume(const std::map<QString, Alert>& alerts, const QDateTime& now) {
    // The alert is taken by value, so only the copy gets remindedAt = now. This keeps an old alert
    // from reminding at once, and try_emplace leaves alerts that are already open untouched.
    for (auto [key, alert] : alerts) {
        alert.remindedAt = now;
        open_.try_emplace(key, alert);
    }
}

// Alerts with an empty strand (database, backup) appear on every strand.
QJsonArray AlertWatcher::openFor(const QString& strand) const {
    QJsonArray alerts;
    for (const auto& [key, alert] : open_)
        if (alert.strand == strand || alert.strand.isEmpty())
            alerts.append(QJsonObject{
                {"kind", alert.kind}, {"text", alert.text}, {"since", alert.since.toString(Qt::ISODate)}});
    return alerts;
}

void AlertJournal::note(const Notice& notice) {
    // Reminders are never stored, only beginnings and ends.
    if (notice.phase != Notice::Phase::Reminds) pending_.append(notice);
}

// Each notice gets its own transaction and leaves the queue only after it is written. On fb::Error
// it returns false, with that notice and all later ones kept in order for the next call.
bool AlertJournal::flush(htrb::fb::Connection& c) {
    try {
        while (!pending_.isEmpty()) {
            const Notice& n = pending_.first();
            htrb::fb::Transaction tx(c, htrb::fb::TxMode::NoWait);
            htrb::fb::Statement st(c);
            if (n.phase == Notice::Phase::Begins) {
                htrb::fb::Statement id(c);
                // The row id comes from the generator before the insert, so it can be kept for the
                // Ends notice.
                id.prepare(tx, QStringLiteral("SELECT NEXT VALUE FOR GEN_ALARME_ID FROM RDB$DATABASE"));
                id.execute(tx);
                const int alarmId = int(id.asInt(0));
                st.prepare(tx, QStringLiteral("INSERT INTO ALARME (ALARMID, STRANG, ART, TEXT, BEGINN, "
                                              "SCHLUESSEL) VALUES (?, ?, ?, "
                                              "?, ?, ?)"));
                st.setInt(0, alarmId);
                st.setText(1, n.strand);
                st.setText(2, n.kind);
                // Text is cut to 400 characters and the key to 120 characters.
                st.setText(3, n.text.left(400));
                st.setDateTime(4, htrb::DateTimeToNumber(n.time));
                st.setText(5, n.key.left(120));
                st.execute(tx);
                tx.commit();
                // Lets the matching Ends notice find the row to set ENDE.
                ids_[n.key] = alarmId;
            } else {
                // An Ends notice for a key without a known row writes nothing and is simply
                // removed.
                const auto id = ids_.find(n.key);
                if (id != ids_.end()) {
                    st.prepare(tx, QStringLiteral("UPDATE ALARME SET ENDE = ? WHERE ALARMID = ?"));
                    st.setDateTime(0, htrb::DateTimeToNumber(n.time));
                    st.setInt(1, id->second);
                    st.execute(tx);
                    tx.commit();
                    ids_.erase(id);
                }
            }
            pending_.removeFirst();
        }
    } catch (const htrb::fb::Error&) {
        return false;
    }
    return true;
}

// True only if an insert can execute. The row with id -1 is always rolled back.
bool AcceptsWrites(htrb::fb::Connection& c) {
    try {
        // A row that is never kept: a database set read-only or refusing its pages fails here.
        htrb::fb::Transaction tx(c, htrb::fb::TxMode::NoWait);
        htrb::fb::Statement st(c);
        st.prepare(tx, QStringLiteral("INSERT INTO ALARME (ALARMID, ART, TEXT, BEGINN) "
                                      "VALUES (-1, 'Probe', 'Probe', CURRENT_TIMESTAMP)"));
        st.execute(tx);
        tx.rollback();
        return true;
    } catch (const htrb::fb::Error&) {
        return false;
    }
}

// Reads the rows with no ENDE and a key, in ascending ALARMID order. fb::Error is not caught here
// and reaches the caller.
std::map<QString, Alert> AlertJournal::resume(htrb::fb::Connection& c) {
    std::map<QString, Alert> alerts;
    htrb::fb::Transaction tx(c, htrb::fb::TxMode::ReadOnly);
    htrb::fb::Statement st(c);
    st.prepare(tx, QStringLiteral("SELECT ALARMID, SCHLUESSEL, STRANG, ART, TEXT, BEGINN FROM ALARME "
                                  "WHERE ENDE IS NULL AND SCHLUESSEL IS NOT NULL ORDER BY ALARMID"));
    st.open(tx);
    while (st.fetch()) {
        const QString key = st.asText(1);
        const QDateTime since = htrb::NumberToDateTime(st.asDateTime(5));
        // A key left open twice (a crash between two runs) is one alert: the newer row carries it.
        ids_[key] = int(st.asInt(0));
        // since fills both since and remindedAt. The watcher's resume replaces remindedAt.
        alerts[key] = {st.asText(2), st.asText(3), st.asText(4), since, since};
    }
    return alerts;
}

} // namespace board
