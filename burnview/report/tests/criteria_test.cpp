/*
 * Tests the parsing of report criteria sets from ini text, the read point search, and the verdicts
 * EvaluateOrder gives on the fixture order. Catalog tests build a CriteriaCatalog from in-memory
 * ini text over a base set. Evaluation tests run the fixture records with varied criteria and
 * compare read point values and the first reason text of each device.
 */
#include "view/report/criteria.h"
#include "view/report/evaluation.h"

#include <gtest/gtest.h>
#include <qzlib/ini.h>
#include <viewtest/reportfixture.h>

using namespace htrb;
using namespace htrb::view;
using namespace htrb::view::report;

namespace {

// Unset keys of every set fall back to base, which defaults to a default-constructed
// ReportCriteria.
CriteriaCatalog catalogOf(const char* text, const ReportCriteria& base = {}) {
    qz::MemIni ini;
    ini.loadText(QString::fromUtf8(text));
    return CriteriaCatalog(ini, base);
}

OrderEvaluation evaluateFixture(const ReportCriteria& c) {
    RecordTable t;
    for (const TMessdaten& r : viewtest::ReportRecords())
        t.append(r);
    // "Speicherzyklus" is passed as the only storage cycle name, so such records are not listed as
    // events.
    return EvaluateOrder(t, viewtest::ReportOrder(), c, {"Speicherzyklus"});
}

} // namespace

TEST(ReportCriteriaSets, ReadPointsAreListsOfHours) {
    const struct {
        const char* text;
        std::optional<std::vector<double>> hours;
    } cases[] = {
        {"0,168,500,1000", std::vector<double>{0, 168, 500, 1000}},
        {" 0; 168 ;500 1000 ", std::vector<double>{0, 168, 500, 1000}},
        {"1000, 0, 168, 168", std::vector<double>{0, 168, 1000}}, // sorted, once each
        {"0.5;24", std::vector<double>{0.5, 24}},
        {"", std::vector<double>{}},
        {"0,-5", std::nullopt},
        {"0,1h", std::nullopt},
        {"nie", std::nullopt},
    };
    // Comma, semicolon and blanks all separate hours, a point is the decimal sign, and the result
    // is sorted and deduplicated. Negative values, units and words reject the whole list.
    for (const auto& c : cases)
        EXPECT_EQ(ParseReadPoints(QString::fromUtf8(c.text)), c.hours) << c.text;
    // Formatting keeps the given order and writes a decimal comma.
    EXPECT_EQ(ReadPointsText({0, 168, 0.5}), "0; 168; 0,5");
}

TEST(ReportCriteriaSets, NamedSetsTakeTheirKeysAndTheUnnamedSetsForTheRest) {
    ReportCriteria base;
    base.leakageFactor = 4;
    base.temperatureToleranceK = 3;
    const CriteriaCatalog catalog = catalogOf(R"(
[BERICHT]
Kriterien=aqg
[BERICHT_KRITERIEN:AQG]
Faktor_Ende_Anfang=10
Sperrstrom_max_mA=0,5
Gatestrom_max_mA=0.1
Messpunkte_h=0,168,500,1000
Messpunkt_Toleranz_h=12
Abschaltung_nicht_bestanden=0
[BERICHT_KRITERIEN:Kunde B]
Messpunkte_h=0;24
[BERICHT_KRITERIEN:Kaputt]
Faktor_Ende_Anfang=viel
[ANDERES]
Faktor_Ende_Anfang=2
)",
                                              base);
    // "Kaputt" is dropped for its non-numeric factor and reported as the only problem, and
    // [ANDERES] is not a criteria section at all.
    EXPECT_EQ(catalog.names(), (QStringList{"AQG", "Kunde B"}));
    // The default name "aqg" resolves to the set "AQG", so matching ignores case.
    EXPECT_EQ(catalog.defaultName(), "AQG");
    ASSERT_EQ(catalog.problems().size(), 1);
    EXPECT_TRUE(catalog.problems()[0].contains("Kaputt")) << catalog.problems()[0].toStdString();

    const struct {
        const char* asked;
        const char* name;
        double factor, leakLimit, gateLimit, tolerance, temperatureTolerance;
        std::vector<double> points;
        bool switchOffFails;
    } cases[] = {
        {"", "AQG", 10, 0.5, 0.1, 12, 3, {0, 168, 500, 1000}, false}, // the default set
        {"aqg", "AQG", 10, 0.5, 0.1, 12, 3, {0, 168, 500, 1000}, false},
        {"Kunde B", "Kunde B", 4, 0, 0, 24, 3, {0, 24}, true},
    };
    // Values that neither the named set nor base gives, such as the 24 h tolerance and
    // switchOffFails, come from the ReportCriteria defaults.
    for (const auto& c : cases) {
        const std::optional<ReportCriteria> set = catalog.find(c.asked);
        ASSERT_TRUE(set) << c.asked;
        EXPECT_EQ(set->name, c.name);
        EXPECT_EQ(set->leakageFactor, c.factor) << c.asked;
        EXPECT_EQ(set->leakageLimitMa, c.leakLimit) << c.asked;
        EXPECT_EQ(set->gateLimitMa, c.gateLimit) << c.asked;
        EXPECT_EQ(set->readPointToleranceH, c.tolerance) << c.asked;
        EXPECT_EQ(set->temperatureToleranceK, c.temperatureTolerance) << c.asked;
        EXPECT_EQ(set->readPointsH, c.points) << c.asked;
        EXPECT_EQ(set->switchOffFails, c.switchOffFails) << c.asked;
    }
    QString error;
    // A set that was rejected cannot be found by name, and find writes the reason into error.
    EXPECT_FALSE(catalog.find("Kaputt", &error));
    EXPECT_EQ(error, QString::fromUtf8("Kriteriensatz „Kaputt“ nicht vorhanden"));
    EXPECT_EQ(catalog.unnamed().leakageFactor, 4);
    EXPECT_TRUE(catalog.unnamed().name.isEmpty());
}

TEST(ReportCriteriaSets, WithoutADefaultNameTheUnnamedSetIsTheDefault) {
    const struct {
        const char* text;
        int problems;
    } cases[] = {
        {"[BERICHT]\n[BERICHT_KRITERIEN:A]\nFaktor_Ende_Anfang=3\n", 0},
        {"[BERICHT]\nKriterien=Fehlt\n[BERICHT_KRITERIEN:A]\n", 1}, // a default that is not there
    };
    for (const auto& c : cases) {
        const CriteriaCatalog catalog = catalogOf(c.text);
        EXPECT_EQ(catalog.problems().size(), c.problems) << c.text;
        // A missing Kriterien key and a key naming an absent set both leave the default name
        // empty; only the latter counts as a problem.
        EXPECT_TRUE(catalog.defaultName().isEmpty()) << c.text;
        const auto set = catalog.find({});
        ASSERT_TRUE(set);
        EXPECT_TRUE(set->name.isEmpty());
        // With the default base, the unnamed set keeps the default factor 5.
        EXPECT_EQ(set->leakageFactor, 5);
    }
}

TEST(ReportCriteriaSets, AReadPointTakesTheFirstUsableRecordWithinItsTolerance) {
    const std::vector<double> hours{0, 1, 2, 3, 10, 11, 30, 31.5};
    const auto any = [](size_t) { return true; };
    const auto from3 = [](size_t i) { return i >= 3; };
    const struct {
        double point, tolerance;
        std::function<bool(size_t)> usable;
        std::optional<size_t> row;
    } cases[] = {
        {0, 0, any, 0},
        {0, 5, from3, 3},
        {2.5, 0.4, any, std::nullopt},
        {2.5, 0.5, any, 3},
        {5, 4, any, std::nullopt},
        {5, 5, any, 4},
        {31, 1, any, 7},
        {40, 100, any, std::nullopt},
    };
    // Traces: point 0 with tolerance 5 skips rows 0 to 2 and takes row 3 at 3 h. Point 5 with
    // tolerance 4 starts at 10 h, which exceeds 9, and tolerance 5 reaches it. Point 31 takes 31.5
    // h. Point 40 lies past every hour.
    for (const auto& c : cases)
        EXPECT_EQ(ReadPointRecord(hours, c.point, c.tolerance, c.usable), c.row)
            << c.point << " ± " << c.tolerance;
}

// The fixture's hourly records: 21 and 22 (hours 20 and 21) are missing, test conditions from hour 3.
TEST(ReportCriteriaSets, ReadPointValuesOfTheFixtureOrder) {
    ReportCriteria c;
    c.readPointsH = {0, 10, 20, 30, 100};
    c.readPointToleranceH = 1;
    const OrderEvaluation e = evaluateFixture(c);
    const SideStats& s = e.stats(1, Side::Positive);
    ASSERT_EQ(s.readPoints.size(), 5u);
    // Hours 0 and 1 are not at test conditions, and nothing lies within 20..21 h because those
    // records are missing.
    const std::vector<std::optional<double>> expectedHours{std::nullopt, 10, std::nullopt, 30, std::nullopt};
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(s.readPoints[i].has_value(), expectedHours[i].has_value()) << c.readPointsH[i];
        if (!s.readPoints[i]) continue;
        EXPECT_EQ(s.readPoints[i]->hours, *expectedHours[i]);
        // Leakage rises 0.0005 mA per hour from 0.101 mA at hour 3.
        EXPECT_NEAR(*s.readPoints[i]->leak, 0.101 + 0.0005 * (*expectedHours[i] - 3), 1e-12);
        EXPECT_EQ(s.readPoints[i]->gate, 0.05);
    }
    // An empty side has no values, a wider tolerance reaches the next record.
    EXPECT_TRUE(e.stats(9, Side::Positive).readPoints.empty() ||
                !e.stats(9, Side::Positive).readPoints[1].has_value());
    c.readPointToleranceH = 3;
    const OrderEvaluation wide = evaluateFixture(c);
    // With tolerance 3, point 0 reaches the first record at test (3 h) and point 20 reaches 22 h.
    EXPECT_EQ(wide.stats(1, Side::Positive).readPoints[0]->hours, 3);
    EXPECT_EQ(wide.stats(1, Side::Positive).readPoints[2]->hours, 22);
}

TEST(ReportCriteriaSets, VerdictsJudgeEveryReadPointAndTheEnd) {
    const auto set = [](double leakLimit, double gateLimit, std::vector<double> points) {
        ReportCriteria c;
        c.leakageLimitMa = leakLimit;
        c.gateLimitMa = gateLimit;
        c.readPointsH = std::move(points);
        // A tolerance of 3 h lets the 0 h read point take the 3 h record.
        c.readPointToleranceH = 3;
        return c;
    };
    const struct {
        const char* what;
        ReportCriteria criteria;
        int position;
        Verdict overall;
        const char* reason; // the first reason of the device
    } cases[] = {
        {"passes everything", set(0, 0, {0, 10, 20, 30}), 1, Verdict::Passed, ""},
        {"factor broken at a read point before the end", set(0, 0, {0, 10, 20, 30}), 3, Verdict::Failed,
         "Seite -: I bei 30 h 0,625 mA > 5 × I Anfang 0,100 mA"},
        {"factor broken only at the end without read points", set(0, 0, {}), 3, Verdict::Failed,
         "Seite -: I Ende 0,800 mA > 5 × I Anfang 0,100 mA"},
        {"absolute limit at the end", set(0.115, 0, {0, 10, 20, 30}), 1, Verdict::Failed,
         "Seite +: I Ende 0,119 mA > Grenzwert 0,115 mA"},
        {"absolute limit at the first read point", set(0.101, 0, {0, 10}), 2, Verdict::Failed,
         "Seite +: I bei 0 h 0,102 mA > Grenzwert 0,101 mA"},
        {"gate limit", set(0, 0.04, {0}), 1, Verdict::Failed,
         "Seite +: IG bei 0 h 0,05 mA > Grenzwert 0,04 mA"},
        {"an empty position stays unjudged", set(0.001, 0.001, {0}), 9, Verdict::NotOccupied, ""},
    };
    for (const auto& c : cases) {
        const OrderEvaluation e = evaluateFixture(c.criteria);
        const DeviceVerdict& d = e.devices[size_t(c.position - 1)];
        EXPECT_EQ(d.overall, c.overall) << c.what;
        QStringList reasons;
        for (const QString& r : d.positive.reasons)
            reasons << "Seite +: " + r;
        for (const QString& r : d.negative.reasons)
            reasons << "Seite -: " + r;
        // Positive reasons come first, so the expected reason is the first broken rule of the
        // first failing side.
        if (*c.reason) {
            ASSERT_FALSE(reasons.isEmpty()) << c.what;
            EXPECT_EQ(reasons.front(), QString::fromUtf8(c.reason))
                << c.what << ": " << reasons.join("; ").toStdString();
        } else {
            EXPECT_TRUE(reasons.isEmpty()) << c.what << ": " << reasons.join("; ").toStdString();
        }
    }
}

TEST(ReportCriteriaSets, TheDecisionRuleIsPrintedInWords) {
    ReportCriteria c;
    c.name = "AQG";
    c.leakageLimitMa = 0.5;
    c.readPointsH = {0, 168};
    const QString text = CriteriaTexts(c).join("\n");
    for (const char* part : {"Messpunkte: 0; 168 h", "Sperrstrom an jedem Messpunkt und am Ende ≤ 0,500 mA",
                             "Fester Grenzwert für den Gatestrom: keiner", "Entscheidungsregel:"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    EXPECT_EQ(CriteriaTitle(c), QString::fromUtf8("Kriteriensatz „AQG“"));
    // The unnamed set gets a generic title instead of a quoted name.
    EXPECT_EQ(CriteriaTitle({}), "Standardkriterien des Labors");
}
