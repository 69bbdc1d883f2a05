#pragma once
// An order store in memory, for the record cycle without a database: it keeps orders, stored records and
// copies as the data module and the dump files would, and a test turns it unavailable, lets it refuse a
// record or makes its copies unwritable.
#include <strand/orderstore.h>

#include <QList>
#include <QString>
#include <algorithm>
#include <map>

namespace strandtest {

class FakeOrderStore : public burnline::OrderStore {
public:
    static QString CopyName(int key, int number) { return QStringLiteral("F%1-%2.txt").arg(key).arg(number); }

    // ---- what the database holds ----
    std::map<int, htrb::TAuftragskopf> orders; // by key
    std::map<int, htrb::TMessdaten> records;   // the stored records (of every order), by number
    std::map<int, int> inserts;                // how often each record number was written
    QList<htrb::TAuftragskopf> runWrites;      // every run state written, in order
    // ---- copies outside the database ----
    std::map<QString, htrb::TMessdaten> copies; // by file name
    bool copiesWritable = true;
    // ---- behaviour ----
    // The next time this record number is offered, the store answers so (Unavailable also begins an
    // outage); later offers of it behave as usual.
    std::map<int, htrb::StoreStatus> outcomes;
    bool available = true;
    int checksUntilBack = 0; // CheckConnection calls that still fail in an outage

    QStringList ReopenOrderList() override {
        QStringList numbers;
        for (const auto& [key, order] : orders)
            numbers << order.MESSNR;
        return numbers;
    }
    htrb::DbResult ReadOrderByNumber(const QString& messnr, htrb::TAuftragskopf& order) override {
        if (!available) return {htrb::DbStatus::Unavailable, "offline"};
        for (const auto& [key, o] : orders)
            if (o.MESSNR == messnr) {
                order = o;
                return {};
            }
        return {htrb::DbStatus::NotFound, {}};
    }
    htrb::DbResult ReadOrderByKey(int key, htrb::TAuftragskopf& order) override {
        if (!available) return {htrb::DbStatus::Unavailable, "offline"};
        const auto it = orders.find(key);
        if (it == orders.end()) return {htrb::DbStatus::NotFound, {}};
        order = it->second;
        return {};
    }
    htrb::DbResult HighestStoredRecord(int key, int& highest) override {
        if (!available) return {htrb::DbStatus::Unavailable, "offline"};
        highest = 0;
        for (const auto& [number, record] : records)
            if (record.AUFTRAGKEY == key) highest = std::max(highest, number);
        return {};
    }
    // As the data module: a number above the order's count is written (replacing); one at or below it
    // only when the database does not hold it yet.
    htrb::StoreResult StoreRecord(const htrb::TMessdaten& record, htrb::TAuftragskopf& order) override {
        if (!available) return {htrb::StoreStatus::Unavailable, "offline", {}};
        const auto scripted = outcomes.find(record.SATZNR);
        if (scripted != outcomes.end()) {
            const htrb::StoreStatus status = scripted->second;
            outcomes.erase(scripted);
            switch (status) {
            case htrb::StoreStatus::Unavailable:
                available = false;
                return {status, "offline", {}};
            case htrb::StoreStatus::Failed: {
                const QString name = CopyName(record.AUFTRAGKEY, record.SATZNR);
                if (!copiesWritable) return {status, "refused", {}};
                copies[name] = record;
                return {status, "refused", name};
            }
            default:
                return {status, {}, {}};
            }
        }
        const bool passed = record.SATZNR <= order.ANZAHLDATENSAETZE;
        if (passed && records.count(record.SATZNR)) return {htrb::StoreStatus::AlreadyStored, {}, {}};
        records[record.SATZNR] = record;
        ++inserts[record.SATZNR];
        order.ANZAHLDATENSAETZE = std::max(order.ANZAHLDATENSAETZE, record.SATZNR);
        return {};
    }
    htrb::DbResult UpdateOrderRun(const htrb::TAuftragskopf& order) override {
        if (!available) return {htrb::DbStatus::Unavailable, "offline"};
        runWrites << order;
        return {};
    }
    bool Available() const override { return available; }
    bool CheckConnection() override {
        if (!available && checksUntilBack > 0) --checksUntilBack;
        available = available || checksUntilBack == 0;
        return available;
    }

    bool KeepCopy(const htrb::TMessdaten& record, QString& where) override {
        where = CopyName(record.AUFTRAGKEY, record.SATZNR);
        if (!copiesWritable) return false;
        copies[where] = record;
        return true;
    }
    void Settled(const htrb::TMessdaten& record, htrb::StoreStatus result) override {
        if (result != htrb::StoreStatus::Unavailable && result != htrb::StoreStatus::Failed)
            copies.erase(CopyName(record.AUFTRAGKEY, record.SATZNR));
    }
    QStringList CopiesOf(int key, int first, int last) override {
        QStringList names;
        for (int n = first; n <= last; ++n)
            if (copies.count(CopyName(key, n))) names << CopyName(key, n);
        return names;
    }
};

} // namespace strandtest
