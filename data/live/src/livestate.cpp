/*
 * Writes and reads the LIVESTATUS rows. WriteLiveRow stores a strand's JSON object as compact text
 * through an UPDATE OR INSERT matched on STRANG, and ReadLiveRows fetches every row with its age
 * computed on the server.
 */
#include "live/livestate.h"

#include <QJsonDocument>
#include <records/datetime.h>

namespace htrb::live {

bool WriteLiveRow(fb::Connection& c, const QString& strand, const QJsonObject& data) {
    const QString text = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
    // The length is checked against the column width before any transaction starts, so an object
    // that is too large leaves the table untouched.
    if (text.size() > kMaxDataLength) return false;
    fb::Transaction tx(c, fb::TxMode::NoWait);
    fb::Statement st(c);
    st.prepare(tx, QStringLiteral("UPDATE OR INSERT INTO LIVESTATUS (STRANG, AKTUALISIERT, DATEN) "
                                  "VALUES (?, CURRENT_TIMESTAMP, ?) MATCHING (STRANG)"));
    st.setText(0, strand);
    st.setText(1, text);
    st.execute(tx);
    tx.commit();
    return true;
}

std::vector<LiveRow> ReadLiveRows(fb::Connection& c) {
    fb::Transaction tx(c, fb::TxMode::ReadOnly);
    fb::Statement st(c);
    st.prepare(tx, QStringLiteral("SELECT STRANG, AKTUALISIERT, DATEN, "
                                  "DATEDIFF(SECOND FROM AKTUALISIERT TO CURRENT_TIMESTAMP) "
                                  "FROM LIVESTATUS ORDER BY STRANG"));
    st.open(tx);
    std::vector<LiveRow> rows;
    while (st.fetch()) {
        LiveRow row;
        row.strand = st.asText(0).trimmed();
        row.updated = NumberToDateTime(st.asDouble(1));
        // Text that does not parse to a JSON object gives an empty object here rather than an
        // error.
        row.data = QJsonDocument::fromJson(st.asText(2).toUtf8()).object();
        // The age comes from DATEDIFF against the server's CURRENT_TIMESTAMP, so the client's
        // clock never enters it.
        row.ageSeconds = st.asInt(3);
        rows.push_back(row);
    }
    return rows;
}

} // namespace htrb::live
