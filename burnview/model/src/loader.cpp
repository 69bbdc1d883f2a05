#include "view/loader.h"

#include <QStringList>

namespace htrb::view {

QString RecordSelectSql() {
    QStringList names;
    for (const ColumnDef& c : RecordColumns())
        names << c.name;
    return QStringLiteral("SELECT %1 FROM MESSDATEN WHERE AUFTRAGKEY = ? ORDER BY ZEITPUNKT, SATZNR")
        .arg(names.join(QStringLiteral(", ")));
}

namespace {

int countRecords(fb::Connection& connection, fb::Transaction& tx, int auftragkey) {
    fb::Statement count(connection);
    count.prepare(tx, QStringLiteral("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = ?"));
    count.setInt(0, auftragkey);
    count.open(tx);
    const int n = count.fetch() ? int(count.asInt(0)) : 0;
    count.close();
    return n;
}

} // namespace

std::unique_ptr<RecordTable> LoadOrderRecords(fb::Connection& connection, int auftragkey) {
    auto table = std::make_unique<RecordTable>();
    fb::Transaction tx(connection, fb::TxMode::ReadOnly);
    // Arrays of the exact count: no reallocation while fetching. Records stored by a running test
    // after the count simply extend them.
    table->reserve(countRecords(connection, tx, auftragkey));

    fb::Statement select(connection);
    select.prepare(tx, RecordSelectSql());
    select.setInt(0, auftragkey);
    select.open(tx);
    const int columns = table->columnCount();
    std::vector<std::vector<double>*> numberColumns(size_t(columns), nullptr);
    std::vector<std::vector<uint32_t>*> textColumns(size_t(columns), nullptr);
    for (int c = 0; c < columns; ++c) {
        if (table->column(c).type == ColumnType::Text)
            textColumns[c] = &table->textColumn(c);
        else
            numberColumns[c] = &table->numberColumn(c);
    }
    int rows = 0;
    while (select.fetch()) {
        for (int c = 0; c < columns; ++c) {
            if (numberColumns[c])
                numberColumns[c]->push_back(select.asDouble(c));
            else
                textColumns[c]->push_back(table->internText(select.asText(c)));
        }
        ++rows;
    }
    select.close();
    tx.commit();
    table->setRowCount(rows);
    return table;
}

} // namespace htrb::view
