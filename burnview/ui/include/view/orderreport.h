#pragma once
// The test report of the order shown: verdict criteria and the storage-cycle event name from the
// configuration, the charts drawn by the same chart panel the window uses, with the operator's
// chart settings and the time axis in hours.
#include "view/chartsettings.h"
#include "view/recordtable.h"
#include "view/report/document.h"
#include "view/report/evaluation.h"

#include <QString>
#include <fb/db.h>
#include <optional>
#include <records/auftragskopf.h>

namespace htrb::view {

// What the report says beyond the records: the order's change trail and the sign-off.
struct ReportExtras {
    std::vector<report::TrailLine> trail;
    QString createdBy; // empty: the operating-system user
    QString approvedBy;
    std::optional<report::ReportCriteria> criteria; // none: the site's default set
};

// The order's change trail as the report lists it; empty when it cannot be read.
std::vector<report::TrailLine> ReportTrail(fb::Connection& connection, int orderKey);

// Returns the German error text, empty when the file was written. `evaluation`, when given,
// receives what the report judged.
QString WriteOrderReport(const QString& path, const TAuftragskopf& order, const RecordTable& records,
                         const ChartSettings& settings, report::OrderEvaluation* evaluation = nullptr,
                         const ReportExtras& extras = {});

} // namespace htrb::view
