#pragma once
// What the strand program needs of the database: the strand's order list, finding an order, storing a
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

    // The query text of the order list ("Select * from AUFTRAEGE where STRANG = '…' order by messnr").
    virtual void SetOrderListQuery(const QString& sql) = 0;
    // Re-opens the order list and returns the test numbers (MESSNR) it holds, in list order.
    virtual QStringList ReopenOrderList() = 0;
    // Fill `order` only when a row matches; a missing order leaves it unchanged.
    virtual void FindOrderByNumber(const QString& messnr, htrb::TAuftragskopf& order) = 0;
    virtual void FindOrderByKey(int key, htrb::TAuftragskopf& order) = 0;
    virtual void ComputeHeaderVoltages(htrb::TAuftragskopf& order) = 0;
    // Stores the record when it is new for the order; a stored record advances the order's
    // ANZAHLDATENSAETZE, a failed one goes to a dump file and leaves the count unchanged. With the
    // database unavailable nothing is written (no dump file): the record can be fetched again later.
    virtual htrb::StoreResult StoreRecord(const htrb::TMessdaten& record, htrb::TAuftragskopf& order,
                                          bool force) = 0;
    // false only when the database call failed.
    virtual bool UpdateOrderRun(const htrb::TAuftragskopf& order) = 0;
};

} // namespace burnline
