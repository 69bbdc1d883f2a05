#pragma once
// Bulk load of one order's measurement records straight into the column arrays.
#include "view/recordtable.h"
#include <fb/db.h>
#include <memory>

namespace htrb::view {

// The select of the measurement dataset: every column but AUFTRAGKEY, one order (parameter 0),
// sorted by ZEITPUNKT (record number breaks ties so equal time stamps keep their order).
QString RecordSelectSql();

// Reads every record of the order once, in order. A null value reads as 0. Throws fb::Error.
std::unique_ptr<RecordTable> LoadOrderRecords(fb::Connection& connection, int auftragkey);

} // namespace htrb::view
