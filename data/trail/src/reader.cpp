/*
 * Reads the PROTOKOLL rows of one order and turns them into German text for views and the report.
 * readRows first checks that the table exists, then runs a query that selects kColumns and fills
 * each Row by column position; ReadOrderTrail and LastChange differ only in filter and sort order.
 * KindText and ValueText give the words for a kind and a value, RowText joins them into a line,
 * and LastChangeText and TableCells build what a view shows.
 */
#include "trail/reader.h"

#include "records/captions.h"
#include "records/datetime.h"

#include <QLocale>

namespace htrb::trail {
namespace {

// readRows reads these by position: the two date-times at 0 and 1, then ten texts at 2 to 11 in
// the order of Row's text fields.
const char kColumns[] = "ZEITPUNKT, EINGETRAGEN, ART, MESSNR, STRANG, FELD, ALT, NEU, BESCHREIBUNG, "
                        "BENUTZER, STATION, PROGRAMM";

// Looks the table up in the engine's catalogue, so a database without it yields no rows instead of
// a failed query.
bool trailExists(fb::Connection& c) {
    fb::Transaction tx(c, fb::TxMode::ReadOnly);
    fb::Statement st(c);
    st.prepare(tx,
               QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'PROTOKOLL'"));
    st.execute(tx);
    return st.asInt(0) > 0;
}

// The query must take exactly one parameter, the order key.
std::vector<Row> readRows(fb::Connection& c, const QString& sql, int orderKey) {
    std::vector<Row> rows;
    if (!trailExists(c)) return rows;
    fb::Transaction tx(c, fb::TxMode::ReadOnly);
    fb::Statement st(c);
    st.prepare(tx, sql);
    st.setInt(0, orderKey);
    st.open(tx);
    while (st.fetch()) {
        Row r;
        r.time = NumberToDateTime(st.asDateTime(0));
        r.written = NumberToDateTime(st.asDateTime(1));
        // Same order as kColumns from ART to PROGRAMM; column i of this list is read from index 2
        // + i.
        QString* texts[] = {&r.kind,     &r.messnr,      &r.strand, &r.field,   &r.oldValue,
                            &r.newValue, &r.description, &r.user,   &r.station, &r.program};
        for (int i = 0; i < int(std::size(texts)); ++i)
            *texts[i] = st.asText(2 + i).trimmed();
        rows.push_back(r);
    }
    return rows;
}

} // namespace

std::vector<Row> ReadOrderTrail(fb::Connection& c, int orderKey) {
    return readRows(c,
                    QStringLiteral("SELECT %1 FROM PROTOKOLL WHERE AUFTRAGKEY = ? ORDER BY ZEITPUNKT, ID")
                        .arg(QLatin1String(kColumns)),
                    orderKey);
}

std::optional<Row> LastChange(fb::Connection& c, int orderKey) {
    const std::vector<Row> rows =
        readRows(c,
                 QStringLiteral("SELECT FIRST 1 %1 FROM PROTOKOLL WHERE AUFTRAGKEY = ? "
                                "AND ART IN ('NEU', 'KOPIERT', 'GEAENDERT') ORDER BY ID DESC")
                     .arg(QLatin1String(kColumns)),
                 orderKey);
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

QString KindText(const QString& kind) {
    static const struct {
        const char* stored;
        const char* text;
    } kKinds[] = {
        {"NEU", "neu"},       {"KOPIERT", "kopiert"},   {"GEAENDERT", "geändert"}, {"GELOESCHT", "gelöscht"},
        {"BEFEHL", "Befehl"}, {"NACHTRAG", "Nachtrag"}, {"AUSFALL", "Ausfall"}};
    for (const auto& k : kKinds)
        if (kind == QLatin1String(k.stored)) return QString::fromUtf8(k.text);
    // An unknown kind is shown as stored.
    return kind;
}

QString ValueText(const QString& stored) {
    bool number = false;
    const double value = stored.toDouble(&number);
    // Anything that is not a number, or holds a colon, stays as stored; a number such as "150.000"
    // becomes "150" and "0.5" becomes "0,5".
    if (!number || stored.contains(':')) return stored;
    return QLocale(QLocale::German).toString(value, 'g', 12);
}

QString RowText(const Row& r) {
    const QString kind = KindText(r.kind);
    if (r.kind == QLatin1String("GEAENDERT"))
        return QStringLiteral("%1: %2 %3 → %4")
            .arg(kind, OrderColumnCaption(r.field),
                 ValueText(r.oldValue).isEmpty() ? QStringLiteral("(leer)") : ValueText(r.oldValue),
                 ValueText(r.newValue).isEmpty() ? QStringLiteral("(leer)") : ValueText(r.newValue));
    // A copy's source is kept in the old value.
    if (r.kind == QLatin1String("KOPIERT")) return QStringLiteral("%1 von %2").arg(kind, r.oldValue);
    QString text = kind;
    if (!r.field.isEmpty()) text += ": " + r.field;
    if (!r.description.isEmpty()) text += " (" + r.description + ")";
    return text;
}

QString LastChangeText(fb::Connection& c, int orderKey) {
    std::optional<Row> last;
    try {
        last = LastChange(c, orderKey);
    } catch (const fb::Error&) {
        // Any database error gives empty text, so a view shows no line instead of failing.
        return {};
    }
    if (!last) return {};
    // Uses the time the change happened, not the time it was written.
    return QStringLiteral("zuletzt geändert am %1 von %2 (%3, %4)")
        .arg(last->time.toString(QStringLiteral("dd.MM.yyyy hh:mm")), last->user, last->station,
             last->program);
}

QStringList TableHeader() {
    return {QStringLiteral("Zeitpunkt"), QStringLiteral("Eintrag"),  QStringLiteral("Benutzer"),
            QStringLiteral("Station"),   QStringLiteral("Programm"), QStringLiteral("eingetragen")};
}

QStringList TableCells(const Row& r) {
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    // The time of the write only where it differs: an entry held back while the database was away.
    const bool later = r.written.isValid() && r.time.secsTo(r.written) > 1;
    return {r.time.toString(format),
            RowText(r),
            r.user,
            r.station,
            r.program,
            later ? r.written.toString(format) : QString()};
}

} // namespace htrb::trail
