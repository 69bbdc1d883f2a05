/*
 * Puts the order store in front of one data module: DataModuleStore answers each OrderStore call
 * through the module it was given, and its availability checks go straight to the module's own
 * state.
 */
#pragma once
// The data module as the strand program's order store.
#include "strand/orderstore.h"

#include <data/dmhtrb.h>

namespace burnline {

class DataModuleStore : public OrderStore {
public:
    explicit DataModuleStore(htrb::TDMhtrb& dm) : dm_(dm) {}

    QStringList ReopenOrderList() override;
    htrb::DbResult ReadOrderByNumber(const QString& messnr, htrb::TAuftragskopf& order) override;
    htrb::DbResult ReadOrderByKey(int key, htrb::TAuftragskopf& order) override;
    htrb::DbResult HighestStoredRecord(int key, int& highest) override;
    htrb::StoreResult StoreRecord(const htrb::TMessdaten& record, htrb::TAuftragskopf& order) override;
    htrb::DbResult UpdateOrderRun(const htrb::TAuftragskopf& order) override;
    bool Available() const override { return dm_.databaseAvailable(); }
    bool CheckConnection() override { return dm_.CheckConnection(); }
    bool KeepCopy(const htrb::TMessdaten& record, QString& where) override;
    void Settled(const htrb::TMessdaten& record, htrb::StoreStatus result) override;
    QStringList CopiesOf(int key, int first, int last) override;

private:
    // Held by reference, so the data module must exist before this store is built and must outlive
    // it.
    htrb::TDMhtrb& dm_;
};

} // namespace burnline
