#include "view/orders.h"

#include <qzlib/str.h>
#include <records/datetime.h>
#include <records/texts.h>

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

void readField(const fb::Statement& st, int col, const OrderField& f, TAuftragskopf& h) {
    switch (f.kind) {
    case OrderKind::Text:
        SetOrderText(h, f, st.asText(col));
        break;
    case OrderKind::Status:
        SetOrderNumber(h, f, StatusIndex(st.asText(col)));
        break;
    case OrderKind::Date:
        SetOrderNumber(h, f, st.asDateTime(col));
        break;
    case OrderKind::Integer:
    case OrderKind::Flag:
        SetOrderNumber(h, f, double(st.asInt(col)));
        break;
    case OrderKind::Float:
        SetOrderNumber(h, f, st.asDouble(col));
        break;
    }
}

QString valueText(const fb::Statement& st, int col) {
    if (st.isNull(col)) return {};
    const unsigned type = st.column(col).type;
    constexpr unsigned kDate = 570, kTime = 560, kTimestamp = 510, kDouble = 480, kFloat = 482;
    if (type == kDate) return NumberToDateTime(st.asDateTime(col)).toString(QStringLiteral("dd.MM.yyyy"));
    if (type == kTime) return NumberToDateTime(st.asDateTime(col)).toString(QStringLiteral("HH:mm:ss"));
    if (type == kTimestamp)
        return NumberToDateTime(st.asDateTime(col)).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (type == kDouble || type == kFloat || st.column(col).scale < 0)
        return QString::number(st.asDouble(col), 'g', 15).replace(u'.', qz::formats().decimalSeparator);
    return st.asText(col);
}

} // namespace

bool ReadOrderByNumber(fb::Connection& connection, const QString& messnr, TAuftragskopf& h) {
    fb::Transaction tx(connection, fb::TxMode::ReadOnly);
    fb::Statement st(connection);
    st.prepare(tx, QStringLiteral("SELECT * FROM AUFTRAEGE WHERE MESSNR = ?"));
    st.setText(0, messnr);
    st.open(tx);
    if (!st.fetch()) return false;
    TAuftragskopf read;
    read.AUFTRAGKEY = int32_t(st.asInt(st.columnIndex(QStringLiteral("AUFTRAGKEY"))));
    for (const OrderField& f : OrderFields()) {
        const int col = st.columnIndex(f.column);
        if (col >= 0) readField(st, col, f, read);
    }
    // P01 … M09 pass the true-word test of their text rather than the plain "= 1".
    for (const OrderField& f : OrderFields()) {
        const int col = st.columnIndex(f.column);
        const bool positionFlag =
            f.kind == OrderKind::Flag && std::holds_alternative<OrderPosMember>(f.member);
        if (col >= 0 && positionFlag) SetOrderNumber(read, f, qz::IsTrueWord(st.asText(col)) ? 1 : 0);
    }
    h = read;
    st.close();
    tx.commit();
    return true;
}

std::vector<OrderColumnText> OrderRowTexts(fb::Connection& connection, int auftragkey) {
    fb::Transaction tx(connection, fb::TxMode::ReadOnly);
    fb::Statement st(connection);
    st.prepare(tx, QStringLiteral("SELECT * FROM AUFTRAEGE WHERE AUFTRAGKEY = ?"));
    st.setInt(0, auftragkey);
    st.open(tx);
    std::vector<OrderColumnText> row;
    if (st.fetch())
        for (int c = 0; c < st.columnCount(); ++c) {
            constexpr unsigned kBoolean = 32764; // left out of the archive like other non-value types
            if (st.column(c).type != kBoolean) row.push_back({st.column(c).name, valueText(st, c)});
        }
    st.close();
    tx.commit();
    return row;
}

} // namespace htrb::view
