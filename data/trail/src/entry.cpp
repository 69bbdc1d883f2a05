/*
 * Builds trail entries, turns each into one line of JSON for the spool file and back, and writes a
 * batch of them into the PROTOKOLL table. MakeEntry stamps a fresh id, the current time and the
 * process's user, station and program. SpoolLine and ParseSpoolLine both walk kTextFields, so the
 * text keys written and read always match. WriteEntries skips every id the table already holds, so
 * a batch written again adds no second row.
 */
#include "trail/entry.h"

#include "fb/session.h"
#include "records/datetime.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace htrb::trail {
namespace {

// The spool's keys, each with the entry's text field.
const struct {
    // A pointer to an Entry member beside each key lets one loop copy every text field in either
    // direction; a field added here is spooled and parsed at once.
    const char* key;
    QString Entry::*field;
} kTextFields[] = {
    {"id", &Entry::id},         {"kind", &Entry::kind},       {"messnr", &Entry::messnr},
    {"strand", &Entry::strand}, {"what", &Entry::what},       {"description", &Entry::description},
    {"user", &Entry::user},     {"station", &Entry::station}, {"program", &Entry::program},
};

} // namespace

Entry MakeEntry(const QString& kind, const QString& what, const QString& messnr, int orderKey) {
    const fb::SessionIdentity who = fb::ProcessIdentity();
    Entry e;
    // This id becomes KENNUNG, by which WriteEntries knows an entry already written.
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.time = QDateTime::currentDateTime();
    e.kind = kind;
    e.what = what;
    e.messnr = messnr.trimmed();
    e.orderKey = orderKey;
    e.user = who.user;
    e.station = who.station;
    e.program = who.program;
    return e;
}

QByteArray SpoolLine(const Entry& e) {
    QJsonObject o;
    for (const auto& f : kTextFields)
        o.insert(QLatin1String(f.key), e.*f.field);
    o.insert(QStringLiteral("time"), e.time.toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("orderKey"), e.orderKey);
    // Compact output plus a newline keeps one entry per line, so a line cut off by a kill fails to
    // parse on its own and the others still read.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

bool ParseSpoolLine(const QByteArray& line, Entry& e) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    // Reset first, so a key missing from the line leaves its field empty and orderKey 0.
    e = {};
    for (const auto& f : kTextFields)
        e.*f.field = o.value(QLatin1String(f.key)).toString();
    e.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    e.orderKey = o.value(QStringLiteral("orderKey")).toInt();
    // "{}" parses as an object but is refused here: id, kind and a valid time are required.
    return !e.id.isEmpty() && !e.kind.isEmpty() && e.time.isValid();
}

void WriteEntries(fb::Connection& c, const std::vector<Entry>& entries) {
    fb::Transaction tx(c);
    fb::Statement exists(c), insert(c);
    exists.prepare(tx, QStringLiteral("SELECT COUNT(*) FROM PROTOKOLL WHERE KENNUNG = ?"));
    insert.prepare(tx, QStringLiteral("INSERT INTO PROTOKOLL (KENNUNG, ZEITPUNKT, ART, AUFTRAGKEY, MESSNR, "
                                      "STRANG, FELD, BESCHREIBUNG, BENUTZER, STATION, PROGRAMM) "
                                      "VALUES (:ID, :T, :ART, :KEY, :MESSNR, :STRANG, :FELD, :TEXT, "
                                      ":BENUTZER, :STATION, :PROGRAMM)"));
    for (const Entry& e : entries) {
        exists.setText(0, e.id);
        exists.execute(tx);
        // An id already present is skipped: the same entry recorded twice, or a batch retried,
        // gives one row.
        if (exists.asInt(0) > 0) continue;
        insert.setText("ID", e.id);
        // Written at once: the server's clock, as for every other entry of the trail.
        if (e.delayed)
            insert.setDateTime("T", DateTimeToNumber(e.time));
        else
            insert.setNull("T");
        insert.setText("ART", e.kind);
        // A key of 0 or less, as from a line without orderKey, is stored as null.
        if (e.orderKey > 0)
            insert.setInt("KEY", e.orderKey);
        else
            insert.setNull("KEY");
        // Every text is cut before binding: 20 characters for number and strand, 40 for the field,
        // 1000 for the description, 63 for user, station and program.
        insert.setText("MESSNR", e.messnr.left(20));
        insert.setText("STRANG", e.strand.left(20));
        insert.setText("FELD", e.what.left(40));
        insert.setText("TEXT", e.description.left(1000));
        insert.setText("BENUTZER", e.user.left(63));
        insert.setText("STATION", e.station.left(63));
        insert.setText("PROGRAMM", e.program.left(63));
        insert.execute(tx);
    }
    // Commit comes only after every entry of the batch is inserted.
    tx.commit();
}

} // namespace htrb::trail
