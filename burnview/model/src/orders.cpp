/*
 * Reads order data from the AUFTRAEGE table for display: the sorted list of order numbers, and one
 * order's row as column name and text pairs. Each call runs its own read-only transaction and
 * closes the statement before committing. Values are formatted by SQL type: dates German-style,
 * and floating numbers with the configured decimal separator.
 */
#include "view/orders.h"

#include <qzlib/str.h>
#include <records/datetime.h>

namespace htrb::view {

QStringList OrderNumbers(fb::Connection& connection) {
    fb::Transaction tx(connection, fb::TxMode::ReadOnly);
    fb::Statement st(connection);
    st.prepare(tx, QStringLiteral("SELECT MESSNR FROM AUFTRAEGE WHERE MESSNR IS NOT NULL ORDER BY MESSNR"));
    st.open(tx);
    QStringList numbers;
    while (st.fetch())
        numbers << st.asText(0);
    st.close();
    tx.commit();
    return numbers;
}

namespace {

// A null gives an empty text. A floating value keeps up to 15 significant digits with the
// configured separator, so 150.5 reads "150,5" in the tests. Any other type uses the statement's
// own text.
QString valueText(const fb::Statement& st, int col) {
    if (st.isNull(col)) return {};
    const unsigned type = st.column(col).type;
    if (type == fb::SqlType::Date)
        return NumberToDateTime(st.asDateTime(col)).toString(QStringLiteral("dd.MM.yyyy"));
    if (type == fb::SqlType::Time)
        return NumberToDateTime(st.asDateTime(col)).toString(QStringLiteral("HH:mm:ss"));
    if (type == fb::SqlType::Timestamp)
        return NumberToDateTime(st.asDateTime(col)).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (st.column(col).isFloating())
        return QString::number(st.asDouble(col), 'g', 15).replace(u'.', qz::formats().decimalSeparator);
    return st.asText(col);
}

} // namespace

std::vector<OrderColumnText> OrderRowTexts(fb::Connection& connection, int auftragkey) {
    fb::Transaction tx(connection, fb::TxMode::ReadOnly);
    fb::Statement st(connection);
    st.prepare(tx, QStringLiteral("SELECT * FROM AUFTRAEGE WHERE AUFTRAGKEY = ?"));
    st.setInt(0, auftragkey);
    st.open(tx);
    std::vector<OrderColumnText> row;
    // An unknown key fetches nothing and yields an empty vector. Otherwise the pairs keep the
    // SELECT * column order.
    if (st.fetch())
        for (int c = 0; c < st.columnCount(); ++c) // a boolean is left out like other non-value types
            if (st.column(c).type != fb::SqlType::Boolean)
                row.push_back({st.column(c).name, valueText(st, c)});
    st.close();
    tx.commit();
    return row;
}

} // namespace htrb::view
