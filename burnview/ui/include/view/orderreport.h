#pragma once
// The test report of the order shown: verdict criteria and the storage-cycle event name from the
// configuration, the charts drawn by the same chart panel the window uses, with the operator's
// chart settings and the time axis in hours.
#include "view/chartsettings.h"
#include "view/recordtable.h"
#include "view/report/evaluation.h"

#include <QString>
#include <records/auftragskopf.h>

namespace htrb::view {

// Returns the German error text, empty when the file was written. `evaluation`, when given,
// receives what the report judged.
QString WriteOrderReport(const QString& path, const TAuftragskopf& order, const RecordTable& records,
                         const ChartSettings& settings, report::OrderEvaluation* evaluation = nullptr);

} // namespace htrb::view
