#include "strand/dmstore.h"

#include <data/dump.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <fb/error.h>
#include <qzlib/init.h>
#include <qzlib/log.h>
#include <qzlib/str.h>
#include <records/datetime.h>

namespace burnline {

namespace {
constexpr int kCopiesLookedAt = 1000; // a longer gap holds no record a program had in hand

QString CopyFile(int key, int number) {
    return htrb::DumpFileName(qz::paths().Temppath, key, number);
}
} // namespace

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

bool DataModuleStore::KeepCopy(const htrb::TMessdaten& record, QString& where) {
    where = CopyFile(record.AUFTRAGKEY, record.SATZNR);
    return htrb::WriteDumpFile(where, record);
}

void DataModuleStore::Settled(const htrb::TMessdaten& record, htrb::StoreStatus result) {
    switch (result) {
    case htrb::StoreStatus::Stored:
    case htrb::StoreStatus::AlreadyStored:
    case htrb::StoreStatus::NotStoredByRule:
        QFile::remove(CopyFile(record.AUFTRAGKEY, record.SATZNR));
        break;
    case htrb::StoreStatus::Unavailable:
        break; // still the only copy outside the program
    case htrb::StoreStatus::Failed:
        break; // the data module wrote the refused record under the same name for the back-fill
    }
}

QStringList DataModuleStore::CopiesOf(int key, int first, int last) {
    QStringList names;
    for (int n = first; n <= last && n - first < kCopiesLookedAt; ++n) {
        const QFileInfo file(CopyFile(key, n));
        if (file.size() > 0) names << file.fileName();
    }
    return names;
}

} // namespace burnline
