#pragma once
// What decides a device's verdict in the test report. The unnamed set is read from section "Bericht"
// of the configuration; named sets from sections "BERICHT_KRITERIEN:Name" take their missing keys
// from it. Key "Kriterien" of section "Bericht" names the set a report uses unless it is given one.
// The defaults are what test engineers use for HTRB qualification runs.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qz {
class MemIni;
}

namespace htrb::view::report {

struct ReportCriteria {
    QString name; // empty: the site's unnamed set
    // Leakage at most this factor times the initial leakage ...
    double leakageFactor = 5.0;
    // ... where an initial leakage below this floor counts as the floor (the controller resolves
    // 0.001 mA; a ratio against a reading near zero says nothing).
    double leakageFloorMa = 0.01;
    // Leakage at most this current whatever the order says (0: no such limit).
    double leakageLimitMa = 0;
    // Gate current at most this current whatever the order says (0: no such limit).
    double gateLimitMa = 0;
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
    // The hours at which values are taken and judged (ascending), and how late after a read point a
    // record may come to stand for it.
    std::vector<double> readPointsH{0, 168, 500, 1000};
    double readPointToleranceH = 24;

    bool operator==(const ReportCriteria&) const = default;
};

// "0, 168, 500,1000" or "0;168;500;1000" → ascending hours without repeats; nullopt for anything
// that is not a list of hours of at least 0 (a decimal point, not a comma, inside a number).
std::optional<std::vector<double>> ParseReadPoints(const QString& text);
QString ReadPointsText(const std::vector<double>& hours); // "0, 168, 500, 1000"

// The sets of a configuration. Reading it never writes it.
class CriteriaCatalog {
public:
    // The sets of the configuration text, with `base` as the unnamed set and the defaults of every
    // named set.
    CriteriaCatalog(const qz::MemIni& ini, const ReportCriteria& base);

    QStringList names() const; // the named sets, as the configuration spells them
    const QString& defaultName() const { return default_; } // empty: the unnamed set
    const ReportCriteria& unnamed() const { return sets_.front(); }
    // The set of this name (case does not matter; empty: the default set). nullopt when there is no
    // such set or it cannot be read, with the German reason in `error`.
    std::optional<ReportCriteria> find(const QString& name, QString* error = nullptr) const;
    // What is wrong with the configuration's sets (German, one line each); empty when nothing is.
    const QStringList& problems() const { return problems_; }

private:
    std::vector<ReportCriteria> sets_; // the unnamed set first
    QString default_;
    QStringList problems_;
};

// Reads the unnamed set's keys with their defaults (missing keys are written back, so the file lists
// them).
ReportCriteria LoadReportCriteria();
// Every set of the program's configuration file.
CriteriaCatalog LoadCriteriaCatalog();

// The section prefix of a named set.
inline const QString kCriteriaSectionPrefix = QStringLiteral("BERICHT_KRITERIEN:");

// The criteria as the report prints them, one German line each, and the decision rule in words.
QStringList CriteriaTexts(const ReportCriteria& c);
QString CriteriaTitle(const ReportCriteria& c); // "Kriteriensatz „Name“" or "Standardkriterien des Labors"

// The site's header block of every report (section "Bericht"): laboratory, its address (a "|" starts a
// new line) and the method the test follows.
struct ReportSite {
    QString laboratory;
    QString address;
    QString method = QStringLiteral("HTRB in Anlehnung an IEC 60747-9");
    bool operator==(const ReportSite&) const = default;
};
ReportSite LoadReportSite();

} // namespace htrb::view::report
