#include "strand/dmstore.h"

#include <fb/error.h>
#include <qzlib/log.h>

namespace burnline {

void DataModuleStore::SetOrderListQuery(const QString& sql) {
    htrb::SetOrderListQuery(sql);
}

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

void DataModuleStore::FindOrderByNumber(const QString& messnr, htrb::TAuftragskopf& order) {
    dm_.FindOrderByNumber(messnr, order);
}

void DataModuleStore::FindOrderByKey(int key, htrb::TAuftragskopf& order) {
    dm_.FindOrderByKey(key, order);
}

void DataModuleStore::ComputeHeaderVoltages(htrb::TAuftragskopf& order) {
    htrb::ComputeHeaderVoltages(order);
}

htrb::StoreResult DataModuleStore::StoreRecord(const htrb::TMessdaten& record, htrb::TAuftragskopf& order,
                                               bool force) {
    return dm_.StoreRecord(record, order, force);
}

bool DataModuleStore::UpdateOrderRun(const htrb::TAuftragskopf& order) {
    return dm_.UpdateOrderRun(order).ok();
}

} // namespace burnline
