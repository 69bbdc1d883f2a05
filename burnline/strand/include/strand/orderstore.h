#pragma once
// What the strand program needs of the database: the strand's order list, orders read fresh, storing a
// measurement record and writing an order's run state. The data module provides it; the strand logic
// never talks to the database directly.
#include <QString>
#include <QStringList>
#include <data/results.h>
#include <records/auftragskopf.h>
#include <records/messdaten.h>

namespace burnline {

class OrderStore {
public:
    virtual ~OrderStore() = default;

    // Re-reads the strand's order list and returns the test numbers (MESSNR) it offers, in list order.
    virtual QStringList ReopenOrderList() = 0;
    // The order as the database holds it now: one of the strand's list by its test number, any by its
    // key. `order` is filled only when the result is Ok.
    virtual htrb::DbResult ReadOrderByNumber(const QString& messnr, htrb::TAuftragskopf& order) = 0;
    virtual htrb::DbResult ReadOrderByKey(int key, htrb::TAuftragskopf& order) = 0;
    // The highest record number stored for the order (0: none); `highest` is set only when Ok.
    virtual htrb::DbResult HighestStoredRecord(int key, int& highest) = 0;
    // Stores the record unless the database holds it already (AlreadyStored); a stored record advances
    // the order's ANZAHLDATENSAETZE. Unavailable: nothing written, no dump file; Failed: in a dump file.
    virtual htrb::StoreResult StoreRecord(const htrb::TMessdaten& record, htrb::TAuftragskopf& order) = 0;
    virtual htrb::DbResult UpdateOrderRun(const htrb::TAuftragskopf& order) = 0;
    // The database takes writes, as far as the last call showed.
    virtual bool Available() const = 0;
    // After an outage: attaches again when the store's pause has passed; true when writes work again.
    virtual bool CheckConnection() = 0;
};

} // namespace burnline
