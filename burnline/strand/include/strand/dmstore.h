#pragma once
// The data module as the strand program's order store.
#include "strand/orderstore.h"

#include <data/dmhtrb.h>

namespace burnline {

class DataModuleStore : public OrderStore {
public:
    explicit DataModuleStore(htrb::TDMhtrb& dm) : dm_(dm) {}

    void SetOrderListQuery(const QString& sql) override;
    QStringList ReopenOrderList() override;
    void FindOrderByNumber(const QString& messnr, htrb::TAuftragskopf& order) override;
    void FindOrderByKey(int key, htrb::TAuftragskopf& order) override;
    void ComputeHeaderVoltages(htrb::TAuftragskopf& order) override;
    htrb::StoreResult StoreRecord(const htrb::TMessdaten& record, htrb::TAuftragskopf& order,
                                  bool force) override;
    bool UpdateOrderRun(const htrb::TAuftragskopf& order) override;

private:
    htrb::TDMhtrb& dm_;
};

} // namespace burnline
