// soakcheck: what became of every record the simulated controllers produced.
//
//   soakcheck DBPATH TEMPPATH STRAND:KEY:HOURS:RECORDLOG...
//
// RECORDLOG is a simulator's --record-log (one record answer frame a line), KEY the order it ran and
// HOURS the order's total duration. Per strand one line: records produced, stored once with the
// values of the wire, stored with other values, only in dump files, missing, stored more than once.
// Exit code 0 only when every record is in the database once, as sent, and no dump file is left.
#include <data/dump.h>
#include <fb/db.h>
#include <fb/error.h>
#include <protocol/names.h>
#include <protocol/record.h>
#include <records/auftragskopf.h>
#include <records/messdaten.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <cmath>
#include <cstdio>

using namespace htrb;

namespace {

struct Strand {
    QString name;
    int key = 0;
    int hours = 0;
    QString recordLog;
};

struct Figures {
    int produced = 0, storedOnce = 0, differing = 0, dumpOnly = 0, missing = 0, duplicated = 0;
    QStringList notes; // the first differences, for a look at what went wrong
    bool perfect() const {
        return storedOnce == produced && differing == 0 && dumpOnly == 0 && missing == 0 && duplicated == 0;
    }
};

// The records as the controller sent them, by number, as the program has to store them.
QMap<int, TMessdaten> producedRecords(const Strand& s) {
    QFile f(s.recordLog);
    QMap<int, TMessdaten> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    TAuftragskopf order;
    order.AUFTRAGKEY = s.key;
    order.DAUER_GESAMT_STD = s.hours;
    const protocol::MessageNames names;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (!line.startsWith('D')) continue;
        const protocol::RecordAnswer answer = protocol::DecodeRecordAnswer(QByteArrayView(line).sliced(1));
        out.insert(answer.number, protocol::ToMessdaten(answer, order, names));
    }
    return out;
}

// The rows of the order, every column as a record field.
QMap<int, QList<TMessdaten>> storedRecords(fb::Connection& c, int key) {
    QStringList columns;
    for (const MessField& f : MessFields())
        columns << f.column;
    fb::Transaction tx(c, fb::TxMode::ReadOnly);
    fb::Statement st(c);
    st.prepare(tx, QStringLiteral("SELECT %1 FROM MESSDATEN WHERE AUFTRAGKEY = ?").arg(columns.join(", ")));
    st.setInt(0, key);
    st.open(tx);
    QMap<int, QList<TMessdaten>> out;
    while (st.fetch()) {
        TMessdaten r;
        int i = 0;
        for (const MessField& f : MessFields()) {
            if (f.kind == MessKind::Text)
                SetMessText(r, f, st.asText(i));
            else
                SetMessNumber(r, f, st.isNull(i) ? std::nan("") : st.asDouble(i));
            ++i;
        }
        out[r.SATZNR] << r;
    }
    return out;
}

// The fields in which the stored record is not what the wire carried.
QStringList differences(const TMessdaten& wire, const TMessdaten& stored) {
    QStringList out;
    for (const MessField& f : MessFields()) {
        if (f.kind == MessKind::Text) {
            // Texts are stored cut to their column.
            const QString w = MessText(wire, f), s = MessText(stored, f);
            if (!w.startsWith(s) || (s.isEmpty() && !w.isEmpty())) out << f.column + "=" + s + " (" + w + ")";
            continue;
        }
        const double w = MessNumber(wire, f), s = MessNumber(stored, f);
        // Date-time numbers to a tenth of a second, values to their last stored digit.
        const double tolerance = f.kind == MessKind::DateTime ? 0.1 / 86400 : 1e-6 * std::max(1.0, std::abs(w));
        if (std::isnan(s) || std::abs(w - s) > tolerance)
            out << QStringLiteral("%1=%2 (%3)").arg(f.column).arg(s).arg(w);
    }
    return out;
}

QSet<int> dumpedNumbers(const QString& temppath, int key) {
    QSet<int> out;
    const QString prefix = QStringLiteral("F%1-").arg(key);
    for (const QString& name : QDir(temppath).entryList({prefix + "*.txt"}, QDir::Files)) {
        bool ok = false;
        const int n = name.mid(prefix.size()).chopped(4).toInt(&ok);
        if (ok) out.insert(n);
    }
    return out;
}

Figures check(fb::Connection& c, const QString& temppath, const Strand& s) {
    Figures f;
    const QMap<int, TMessdaten> produced = producedRecords(s);
    const QMap<int, QList<TMessdaten>> stored = storedRecords(c, s.key);
    const QSet<int> dumped = dumpedNumbers(temppath, s.key);
    f.produced = int(produced.size());
    for (auto it = produced.cbegin(); it != produced.cend(); ++it) {
        const QList<TMessdaten> rows = stored.value(it.key());
        if (rows.size() > 1) ++f.duplicated;
        if (rows.isEmpty()) {
            if (dumped.contains(it.key()))
                ++f.dumpOnly;
            else
                ++f.missing;
            continue;
        }
        const QStringList diff = differences(it.value(), rows.front());
        if (!diff.isEmpty()) {
            ++f.differing;
            if (f.notes.size() < 5)
                f.notes << QStringLiteral("record %1: %2").arg(it.key()).arg(diff.mid(0, 6).join(", "));
        } else if (rows.size() == 1) {
            ++f.storedOnce;
        }
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!produced.contains(it.key()) && f.notes.size() < 10)
            f.notes << QStringLiteral("record %1 stored but never produced").arg(it.key());
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: soakcheck DBPATH TEMPPATH STRAND:KEY:HOURS:RECORDLOG...\n");
        return 2;
    }
    QList<Strand> strands;
    for (const QString& a : args.mid(2)) {
        const QStringList p = a.split(':');
        if (p.size() < 4) return 2;
        strands << Strand{p[0], p[1].toInt(), p[2].toInt(), p.mid(3).join(':')};
    }
    bool allPerfect = true;
    try {
        fb::Connection c;
        fb::ConnectParams params;
        params.database = args[0];
        params.password = qEnvironmentVariable("ISC_PASSWORD", QStringLiteral("gravelpit"));
        c.attach(params);
        for (const Strand& s : strands) {
            const Figures f = check(c, args[1], s);
            std::printf("%s (order %d): produced %d, stored once %d, stored with other values %d, only in dump "
                        "files %d, missing %d, duplicated %d\n",
                        qPrintable(s.name), s.key, f.produced, f.storedOnce, f.differing, f.dumpOnly, f.missing,
                        f.duplicated);
            for (const QString& n : f.notes)
                std::printf("  %s\n", qPrintable(n));
            allPerfect = allPerfect && f.perfect() && f.produced > 0;
        }
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "soakcheck: %s\n", qPrintable(e.serverText()));
        return 2;
    }
    return allPerfect ? 0 : 1;
}
