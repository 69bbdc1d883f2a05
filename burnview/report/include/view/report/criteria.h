#pragma once
// What decides a device's verdict in the test report, read from section "Bericht" of the
// configuration. The defaults are what test engineers use for HTRB qualification runs.
#include <QString>
#include <QStringList>

namespace htrb::view::report {

struct ReportCriteria {
    // Final leakage at most this factor times the initial leakage ...
    double leakageFactor = 5.0;
    // ... where an initial leakage below this floor counts as the floor (the controller resolves
    // 0.001 mA; a ratio against a reading near zero says nothing).
    double leakageFloorMa = 0.01;
    // Final leakage at most the order's maximum leakage current of the side (when it is set).
    bool orderLeakageLimit = true;
    // Final gate current at most the order's maximum gate current of the side (when it is set).
    bool orderGateLimit = true;
    // A limit violation of the position (the controller switches the device off) fails it.
    bool switchOffFails = true;
    // A record counts as "at test conditions" when the regulated temperature is within this
    // tolerance of the order's set temperature ...
    double temperatureToleranceK = 5.0;
    // ... and the side's blocking voltage reaches this share of the order's voltage.
    double voltageSharePercent = 90.0;

    bool operator==(const ReportCriteria&) const = default;
};

// Reads every key with its default (missing keys are written back, so the file lists them).
ReportCriteria LoadReportCriteria();

// The criteria as the report prints them, one German line each.
QStringList CriteriaTexts(const ReportCriteria& c);

// The site's header block of every report (same section): laboratory, its address (a "|" starts a new
// line) and the method the test follows.
struct ReportSite {
    QString laboratory;
    QString address;
    QString method = QStringLiteral("HTRB in Anlehnung an IEC 60747-9");
    bool operator==(const ReportSite&) const = default;
};
ReportSite LoadReportSite();

} // namespace htrb::view::report
