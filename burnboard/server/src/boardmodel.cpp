/*
 * Builds the board's JSON from the live rows through the connection callback. refresh replaces the
 * cached strand array as a whole, so a throw leaves the previous array in place. setAlerts stores
 * alerts for later refreshes and also patches the cached rows now. orderTrend reads an order's
 * head row, counts its records and returns every stride-th one plus the last.
 */
#include "boardserver/boardmodel.h"

#include <cmath>
#include <live/livestate.h>
#include <records/datetime.h>

namespace board {
namespace {

QJsonValue IsoOrNull(const QDateTime& t) {
    return t.isValid() ? QJsonValue(t.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// A measured value as JSON; NULL and NaN become null.
QJsonValue NumberOrNull(const htrb::fb::Statement& st, int column) {
    // JSON has no NaN or infinity, so non-finite values become null like NULL.
    if (st.isNull(column)) return QJsonValue::Null;
    const double v = st.asDouble(column);
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

} // namespace

void BoardModel::setAlerts(const QString& strand, const QJsonArray& alerts) {
    alerts_[strand] = alerts;
    // Patches every cached row of the strand. Without one, the alerts are only stored.
    for (qsizetype i = 0; i < strands_.size(); ++i) {
        QJsonObject s = strands_[i].toObject();
        if (s["strand"].toString() != strand) continue;
        s["alerts"] = alerts;
        strands_[i] = s;
    }
}

QDateTime BoardModel::lastRecordOf(int orderKey) {
    // Key 0, which is also what a missing or non-numeric orderKey gives through toInt, means no
    // order and yields null.
    if (orderKey == 0) return {};
    htrb::fb::Connection& c = connection_();
    htrb::fb::Transaction tx(c, htrb::fb::TxMode::ReadOnly);
    htrb::fb::Statement st(c);
    st.prepare(tx, QStringLiteral("SELECT MAX(ZEITPUNKT) FROM MESSDATEN WHERE AUFTRAGKEY = ?"));
    st.setInt(0, orderKey);
    st.execute(tx);
    return st.isNull(0) ? QDateTime() : htrb::NumberToDateTime(st.asDouble(0));
}

void BoardModel::refresh() {
    QJsonArray strands;
    for (const htrb::live::LiveRow& row : htrb::live::ReadLiveRows(connection_())) {
        QJsonObject s = row.data;
        s["strand"] = row.strand;
        if (s["name"].toString().isEmpty()) s["name"] = row.strand;
        s["updated"] = IsoOrNull(row.updated);
        s["ageSeconds"] = row.ageSeconds;
        // With 5 minutes, a row older than 300 s counts as not running.
        s["running"] = row.ageSeconds <= qint64(staleMinutes_ * 60);
        s["lastRecord"] = IsoOrNull(lastRecordOf(s["orderKey"].toInt()));
        s["alerts"] = alerts_.value(row.strand);
        strands.append(s);
    }
    // Assigned only after every row is built.
    strands_ = strands;
}

std::optional<QJsonObject> BoardModel::orderTrend(const QString& messnr, int maxPoints) {
    htrb::fb::Connection& c = connection_();
    // A snapshot, so the head, the count and the records all see the same state.
    htrb::fb::Transaction tx(c, htrb::fb::TxMode::Snapshot);
    htrb::fb::Statement head(c);
    head.prepare(tx,
                 QStringLiteral("SELECT AUFTRAGKEY, STRANG, TYP, STATUS, ANZAHLDATENSAETZE, RESTLAUFZEIT, "
                                "DAUER_GESAMT_STD FROM AUFTRAEGE WHERE MESSNR = ?"));
    head.setText(0, messnr);
    head.open(tx);
    if (!head.fetch()) return std::nullopt;
    const int key = int(head.asInt(0));
    QJsonObject order{
        {"order", messnr},
        {"strand", head.asText(1).trimmed()},
        {"type", head.asText(2).trimmed()},
        {"state", head.asText(3).trimmed()},
        {"records", int(head.asInt(4))},
        {"remainingHours", head.asDouble(5)},
        {"hoursTotal", head.asDouble(6)},
    };

    htrb::fb::Statement count(c);
    count.prepare(tx, QStringLiteral("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = ?"));
    count.setInt(0, key);
    count.execute(tx);
    const qint64 rows = count.asInt(0);
    // Every n-th record, and always the last one, so a curve keeps its beginning and its end.
    const qint64 gaps = std::max(1, maxPoints - 1);
    // Ceiling of (rows − 1) / gaps. For 5000 rows and 2000 points, gaps is 1999 and stride is 3.
    // That keeps rows 0, 3, …, 4998 plus 4999: 1668 points.
    const qint64 stride = rows <= maxPoints ? 1 : (rows - 1 + gaps - 1) / gaps;

    QString columns = QStringLiteral("ZEIT_STD");
    // Builds ZEIT_STD, then I_DRM_01…09 and I_RRM_01…09, so column 1 + side × 9 + n matches
    // curves[side][n].
    for (const char* side : {"DRM", "RRM"})
        for (int n = 1; n <= 9; ++n)
            columns += QStringLiteral(", I_%1_%2").arg(QLatin1String(side)).arg(n, 2, 10, QLatin1Char('0'));
    htrb::fb::Statement records(c);
    records.prepare(
        tx, QStringLiteral("SELECT %1 FROM MESSDATEN WHERE AUFTRAGKEY = ? ORDER BY SATZNR").arg(columns));
    records.setInt(0, key);
    records.open(tx);
    QJsonArray hours;
    QJsonArray curves[2][9];
    for (qint64 i = 0; records.fetch(); ++i) {
        // i is the 0-based row index. The last row is judged by the earlier count.
        if (i % stride != 0 && i != rows - 1) continue;
        hours.append(NumberOrNull(records, 0));
        for (int side = 0; side < 2; ++side)
            for (int n = 0; n < 9; ++n)
                curves[side][n].append(NumberOrNull(records, 1 + side * 9 + n));
    }
    // The length of every curve.
    order["points"] = hours.size();
    order["hours"] = hours;
    const char* names[] = {"iDrm", "iRrm"};
    for (int side = 0; side < 2; ++side) {
        QJsonArray positions;
        for (const QJsonArray& curve : curves[side])
            positions.append(curve);
        order[names[side]] = positions;
    }
    return order;
}

} // namespace board
