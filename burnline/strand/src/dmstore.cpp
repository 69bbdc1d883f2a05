#include "strand/dmstore.h"

#include <algorithm>
#include <fb/error.h>
#include <qzlib/log.h>
#include <qzlib/str.h>
#include <records/datetime.h>

namespace burnline {

QStringList DataModuleStore::ReopenOrderList() {
    QStringList numbers;
    htrb::OrderDataset& list = dm_.Auftraege();
    try {
        list.close();
        list.open();
        for (bool row = list.first(); row; row = list.next())
            numbers << list.value("MESSNR").toString();
    } catch (const htrb::fb::Error& e) {
        // The selector keeps what it had; the next click tries again.
        qz::LogText("DB", e.serverText());
    }
    return numbers;
}

htrb::DbResult DataModuleStore::ReadOrderByNumber(const QString& messnr, htrb::TAuftragskopf& order) {
    return dm_.FindOrderByNumber(messnr, order);
}

htrb::DbResult DataModuleStore::ReadOrderByKey(int key, htrb::TAuftragskopf& order) {
    return dm_.ReadOrder(key, order);
}

htrb::DbResult DataModuleStore::HighestStoredRecord(int key, int& highest) {
    htrb::MeasurementDataset& records = dm_.Messdaten();
    try {
        records.close();
        records.setAuftragkey(key);
        records.open();
        const int column = records.columnIndex("SATZNR");
        int found = 0;
        for (double n : records.numbers(column))
            if (n == n) found = std::max(found, int(n)); // NaN: no number
        records.close();
        highest = found;
        return {};
    } catch (const htrb::fb::Error& e) {
        qz::LogText("DB", e.serverText());
        return {e.connectionLost() ? htrb::DbStatus::Unavailable : htrb::DbStatus::Failed, e.serverText()};
    }
}

htrb::StoreResult DataModuleStore::StoreRecord(const htrb::TMessdaten& record, htrb::TAuftragskopf& order) {
    if (record.SATZNR > order.ANZAHLDATENSAETZE) return dm_.StoreRecord(record, order, false);
    // A number the order's count has passed (a record handed out again, or one a failed store left out):
    // stored only when the database does not hold it yet.
    if (htrb::YearOfNumber(record.ZEITPUNKT) == qz::NoDate().year())
        return {htrb::StoreStatus::NotStoredByRule, {}, {}};
    return dm_.StoreRecord(record, order, true);
}

htrb::DbResult DataModuleStore::UpdateOrderRun(const htrb::TAuftragskopf& order) {
    return dm_.UpdateOrderRun(order);
}

} // namespace burnline
