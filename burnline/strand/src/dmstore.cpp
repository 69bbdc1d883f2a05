#include "strand/dmstore.h"

#include <algorithm>
#include <fb/error.h>
#include <qzlib/log.h>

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

int DataModuleStore::HighestStoredRecord(int key) {
    htrb::MeasurementDataset& records = dm_.Messdaten();
    int highest = 0;
    try {
        records.close();
        records.setAuftragkey(key);
        records.open();
        const int column = records.columnIndex("SATZNR");
        for (double n : records.numbers(column))
            if (n == n) highest = std::max(highest, int(n)); // NaN: no number
        records.close();
    } catch (const htrb::fb::Error& e) {
        qz::LogText("DB", e.serverText());
    }
    return highest;
}

htrb::StoreResult DataModuleStore::StoreRecord(const htrb::TMessdaten& record, htrb::TAuftragskopf& order) {
    return dm_.StoreRecord(record, order, false);
}

htrb::DbResult DataModuleStore::UpdateOrderRun(const htrb::TAuftragskopf& order) {
    return dm_.UpdateOrderRun(order);
}

} // namespace burnline
