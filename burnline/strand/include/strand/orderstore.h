#pragma once
// What the strand program needs of the database: the strand's order list, orders read fresh, storing a
// measurement record and writing an order's run state, and the copies of records the database does not
// hold (dump files, taken by the back-fill). The data module provides it; the strand logic never talks
// to the database or the dump files directly.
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

    // Keeps a copy of a record the database does not hold (yet) for the back-fill. true when a complete
    // copy is kept; `where` names it either way.
    virtual bool KeepCopy(const htrb::TMessdaten& record, QString& where) = 0;
    // A record kept by KeepCopy was offered to the database again with this result: its copy goes unless
    // it is still the record's only safe place.
    virtual void Settled(const htrb::TMessdaten& record, htrb::StoreStatus result) = 0;
    // The file names of the copies kept of the order's records `first`..`last` (a long range is looked at
    // from its start only).
    virtual QStringList CopiesOf(int key, int first, int last) = 0;
};

} // namespace burnline
