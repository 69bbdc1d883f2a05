/*
 * Checks EvaluateOrder against the shared fixture order, whose per-position outcomes are known:
 * the verdict per side and overall, the failure reasons, side statistics taken only from records
 * at test conditions, the run's events and lost record numbers, and how each ReportCriteria field
 * changes the result. Variants copy the fixture records, change one kind of reading and evaluate
 * again. Further tests read the position and side from limit-event texts, and load the criteria
 * and storage-cycle names from the installation's configuration file through a started test site.
 */
#include "view/report/evaluation.h"

#include <gtest/gtest.h>
#include <htrbtest/site.h>
#include <protocol/names.h>
#include <protocol/vocabulary.h>
#include <viewtest/reportfixture.h>
#include <viewtest/support.h>

using namespace htrb;
using namespace htrb::view;
using namespace htrb::view::report;

namespace {

// Builds a RecordTable in the order the records are given.
RecordTable tableOf(const std::vector<TMessdaten>& records) {
    RecordTable t;
    for (const TMessdaten& r : records)
        t.append(r);
    return t;
}

// Records whose event carries this name are not listed as events.
const QStringList kStorageCycle{"Speicherzyklus"};

// Default criteria unless a test passes changed ones.
OrderEvaluation evaluateFixture(const ReportCriteria& c = {}) {
    return EvaluateOrder(tableOf(viewtest::ReportRecords()), viewtest::ReportOrder(), c, kStorageCycle);
}

} // namespace

TEST(ReportEvaluation, FixtureOrderHasItsKnownVerdicts) {
    const OrderEvaluation e = evaluateFixture();
    const struct {
        int position;
        Verdict positive, negative, overall;
        const char* reason; // part of the failing side's reason
    } cases[] = {
        {1, Verdict::Passed, Verdict::Passed, Verdict::Passed, ""},
        {3, Verdict::Passed, Verdict::Failed, Verdict::Failed, "I Ende 0,800 mA > 5 × I Anfang 0,100 mA"},
        {5, Verdict::Failed, Verdict::Passed, Verdict::Failed,
         "Abschaltung bei 9,00 h (Grenzwertverletzung I+[5])"},
        {6, Verdict::Passed, Verdict::Failed, Verdict::Failed, "I Ende 1,200 mA > i max 1,000 mA"},
        {8, Verdict::Passed, Verdict::NotOccupied, Verdict::Passed, ""},
        {9, Verdict::NotOccupied, Verdict::NotOccupied, Verdict::NotOccupied, ""},
    };
    for (const auto& c : cases) {
        // devices is indexed by position − 1.
        const DeviceVerdict& d = e.devices[size_t(c.position - 1)];
        EXPECT_EQ(d.positive.verdict, c.positive) << c.position;
        EXPECT_EQ(d.negative.verdict, c.negative) << c.position;
        EXPECT_EQ(d.overall, c.overall) << c.position;
        // Reasons of both sides together; a failing side contributes exactly one, a passing side
        // none.
        const QStringList reasons = d.positive.reasons + d.negative.reasons;
        // An empty reason marks a device expected to have no reasons at all.
        if (*c.reason)
            EXPECT_EQ(reasons, QStringList{QString::fromUtf8(c.reason)}) << c.position;
        else
            EXPECT_TRUE(reasons.isEmpty()) << c.position << ": " << reasons.join("; ").toStdString();
    }
    // Positions 1, 2, 4, 7 and 8 pass; 8 passes overall with its negative side empty, so one empty
    // side does not stop a pass.
    EXPECT_EQ(e.count(Verdict::Passed), 5);
    EXPECT_EQ(e.count(Verdict::Failed), 3);
    EXPECT_EQ(e.count(Verdict::NotOccupied), 1);
    // The device name comes from the order's N entry for the position.
    EXPECT_EQ(e.devices[2].device, "DUT-3");
}

TEST(ReportEvaluation, SideValuesComeFromTheRecordsAtTestConditions) {
    const OrderEvaluation e = evaluateFixture();
    // stats takes the position counted from 1.
    const SideStats& s = e.stats(1, Side::Positive);
    EXPECT_TRUE(s.occupied);
    // Records 1 (cold, no voltage), 2 (100 °C) and 3 (140 °C) are outside; 4 … 40 without 21, 22 count.
    EXPECT_EQ(s.testRecords, 35);
    // Record 4 is the first counted one, with no rise yet, so position 1's leakage is 0.100 +
    // 0.001; record 40 adds 36 hours × 0.0005 mA.
    EXPECT_DOUBLE_EQ(*s.leakFirst, 0.101);
    EXPECT_DOUBLE_EQ(*s.leakLast, 0.101 + 0.0005 * 36);
    EXPECT_DOUBLE_EQ(s.leak.min, 0.101);
    // 0.101 + 0.018 = 0.119, the last value, since the leakage only rises.
    EXPECT_DOUBLE_EQ(s.leak.max, 0.119);
    // The ratio is last over first leakage.
    EXPECT_NEAR(*s.ratio(), 0.119 / 0.101, 1e-12);
    EXPECT_DOUBLE_EQ(*s.gateFirst, 0.05);
    // Position 1's case offset is 0 × 0.1, so the minimum is exactly 150; its junction reads 2.3
    // above, 152.3 at most.
    EXPECT_DOUBLE_EQ(s.tc.min, 150);
    EXPECT_DOUBLE_EQ(s.tj.max, 152.3);
    // No event names position 1's positive side.
    EXPECT_FALSE(s.firstEvent);

    // The switched-off side: its readings of 0 after the switch-off count, its event is kept.
    const SideStats& off = e.stats(5, Side::Positive);
    ASSERT_TRUE(off.firstEvent);
    EXPECT_EQ(off.firstEvent->satznr, 10);
    // Readings are 0 from record 10 on, and 0 counts as a measured value, unlike the negative
    // readings of empty sides.
    EXPECT_DOUBLE_EQ(*off.leakLast, 0);
    // The event names I+ only, so it belongs to the positive side.
    EXPECT_FALSE(e.stats(5, Side::Negative).firstEvent);

    // An empty side reports negative values: nothing of it enters the statistics.
    const SideStats& empty = e.stats(9, Side::Negative);
    EXPECT_FALSE(empty.occupied);
    EXPECT_FALSE(empty.leakFirst);
    EXPECT_FALSE(empty.leak.valid);
    EXPECT_FALSE(empty.gate.valid);
}

TEST(ReportEvaluation, RunEventsAndMissingRecords) {
    const OrderEvaluation e = evaluateFixture();
    // 40 records less the lost 21 and 22.
    EXPECT_EQ(e.records, 38);
    EXPECT_DOUBLE_EQ(*e.firstTime, 45352.25);
    // Hours of the last record, 40, which is hour 39.
    EXPECT_DOUBLE_EQ(*e.lastHours, 39);
    // One gap, given by its first and last missing record number.
    EXPECT_EQ(e.gaps, (std::vector<RecordGap>{{21, 22}}));
    QStringList events;
    for (const ReportEvent& ev : e.events)
        events << QString("%1 %2").arg(ev.satznr).arg(ev.text);
    // Record order, with every Speicherzyklus record left out.
    EXPECT_EQ(events, (QStringList{"1 Versuchsstart", "10 Grenzwertverletzung I+[5]", "30 Manuell Stop",
                                   "31 Fortsetzung", "40 Versuchsende"}));
}

TEST(ReportEvaluation, CriteriaChangeTheVerdicts) {
    // Each case changes one criterion and names the expected overall verdicts of positions 3, 5
    // and 6: factor 10 passes position 3's ratio of 8; without the order limit position 6's end of
    // 1,2 mA above i max passes, its ratio 1,2 / 0,5 = 2.4 being under 5; without switch-off
    // failing, position 5 passes.
    const struct {
        const char* what;
        void (*change)(ReportCriteria&);
        Verdict three, five, six;
    } cases[] = {
        {"defaults", [](ReportCriteria&) {}, Verdict::Failed, Verdict::Failed, Verdict::Failed},
        {"factor 10", [](ReportCriteria& c) { c.leakageFactor = 10; }, Verdict::Passed, Verdict::Failed,
         Verdict::Failed},
        {"no order limit", [](ReportCriteria& c) { c.orderLeakageLimit = false; }, Verdict::Failed,
         Verdict::Failed, Verdict::Passed},
        {"switch-off listed only", [](ReportCriteria& c) { c.switchOffFails = false; }, Verdict::Failed,
         Verdict::Passed, Verdict::Failed},
        // 11 K lets record 3 (140 °C) count: the start values are those of record 3, the outcome stays.
        {"wide tolerance", [](ReportCriteria& c) { c.temperatureToleranceK = 11; }, Verdict::Failed,
         Verdict::Failed, Verdict::Failed},
    };
    for (const auto& c : cases) {
        ReportCriteria criteria;
        // Criteria start from their defaults on every pass.
        c.change(criteria);
        const OrderEvaluation e = evaluateFixture(criteria);
        // Indices 2, 4 and 5 are positions 3, 5 and 6.
        EXPECT_EQ(e.devices[2].overall, c.three) << c.what;
        EXPECT_EQ(e.devices[4].overall, c.five) << c.what;
        EXPECT_EQ(e.devices[5].overall, c.six) << c.what;
    }
}

TEST(ReportEvaluation, StartValueBelowTheFloorCountsAsTheFloor) {
    auto records = viewtest::ReportRecords();
    for (TMessdaten& r : records)
        r.I_DRM[0] = r.ZEIT_STD < 10 ? 0.002 : 0.04; // 20 times the start, 4 times the floor
    const OrderEvaluation e =
        EvaluateOrder(tableOf(records), viewtest::ReportOrder(), ReportCriteria{}, kStorageCycle);
    // With the default floor the start value 0.002 counts as the floor; 0.04 is four times it,
    // under the factor of 5, so the side passes.
    EXPECT_EQ(e.devices[0].positive.verdict, Verdict::Passed);
    ReportCriteria strict;
    // A floor of 0.005 sets the limit at 5 × 0.005 = 0.025 mA, which 0.040 exceeds; the reason
    // names the floor instead of the start value.
    strict.leakageFloorMa = 0.005;
    const OrderEvaluation f = EvaluateOrder(tableOf(records), viewtest::ReportOrder(), strict, kStorageCycle);
    EXPECT_EQ(f.devices[0].positive.reasons, QStringList{"I Ende 0,040 mA > 5 × 0,005 mA (Mindeststrom)"});
}

TEST(ReportEvaluation, NoRecordAtTestConditionsFailsAnOccupiedSide) {
    auto records = viewtest::ReportRecords();
    for (TMessdaten& r : records)
        r.TC[1] = 120; // position 2 never reaches 150 °C
    const OrderEvaluation e =
        EvaluateOrder(tableOf(records), viewtest::ReportOrder(), ReportCriteria{}, kStorageCycle);
    // No record reaches the test temperature, so none counts.
    EXPECT_EQ(e.stats(2, Side::Positive).testRecords, 0);
    // An occupied side without any counted record fails with this single reason.
    EXPECT_EQ(e.devices[1].positive.reasons, QStringList{"keine Messung bei Prüfbedingung"});
    EXPECT_EQ(e.devices[1].overall, Verdict::Failed);

    // An order without records: no data is no verdict ("keine Messdaten"), empty positions stay "nicht
    // belegt".
    const OrderEvaluation none = EvaluateOrder(RecordTable(), viewtest::ReportOrder(), {}, kStorageCycle);
    EXPECT_EQ(none.records, 0);
    EXPECT_FALSE(none.firstTime);
    EXPECT_TRUE(none.gaps.empty());
    EXPECT_EQ(none.count(Verdict::Failed), 0);
    EXPECT_EQ(none.count(Verdict::Passed), 0);
    // Eight occupied positions get NoData, while empty position 9 still counts as NotOccupied.
    EXPECT_EQ(none.count(Verdict::NoData), 8);
    EXPECT_EQ(none.count(Verdict::NotOccupied), 1);
    EXPECT_EQ(none.devices[0].positive.verdict, Verdict::NoData);
    // NoData carries no reason text.
    EXPECT_TRUE(none.devices[0].positive.reasons.isEmpty());
    EXPECT_EQ(VerdictText(Verdict::NoData), "keine Messdaten");
}

// A junction reading of -0,1 means "not measured": it stays out of the range.
TEST(ReportEvaluation, UnmeasuredJunctionTemperaturesStayOutOfTheRange) {
    auto records = viewtest::ReportRecords();
    for (TMessdaten& r : records)
        r.Tj_pos[0] = -0.1;
    // records[10] is record 11, hour 10, at test conditions.
    records[10].Tj_pos[0] = 151.0;
    const OrderEvaluation e =
        EvaluateOrder(tableOf(records), viewtest::ReportOrder(), ReportCriteria{}, kStorageCycle);
    const ValueRange& tj = e.stats(1, Side::Positive).tj;
    ASSERT_TRUE(tj.valid);
    EXPECT_DOUBLE_EQ(tj.min, 151.0);
    EXPECT_DOUBLE_EQ(tj.max, 151.0);
    // Only the one measured value entered the range.
    EXPECT_EQ(tj.count, 1);
}

TEST(ReportEvaluation, RegulatedTemperatureFollowsTheControlMode) {
    // Junction mode: the junction temperature of the side decides; the case stays at 150 °C.
    auto records = viewtest::ReportRecords();
    TAuftragskopf h = viewtest::ReportOrder();
    // Mode 1 regulates on the junction temperature given in T_JUNCTION.
    h.REGELMODUS = 1;
    h.T_JUNCTION = 152.3; // the positive side's junction of position 1
    const OrderEvaluation e = EvaluateOrder(tableOf(records), h, ReportCriteria{}, kStorageCycle);
    // Position 1's positive junction reads 152.3 from record 4 on, the same 35 records as in case
    // mode.
    EXPECT_EQ(e.stats(1, Side::Positive).testRecords, 35);
    h.T_JUNCTION = 170; // never reached
    const OrderEvaluation f = EvaluateOrder(tableOf(records), h, ReportCriteria{}, kStorageCycle);
    // No record's junction reaches 170, so none counts.
    EXPECT_EQ(f.stats(1, Side::Positive).testRecords, 0);
}

TEST(ReportEvaluation, LimitEventTextsLocateTheirSide) {
    const protocol::MessageNames names;
    // In these cases codes in the hundreds give the side, 1 positive and 2 negative, and the last
    // digit the position; a temperature limit with code 4 names position 4 on both sides.
    const struct {
        int number, code;
        int position;
        bool positive, negative;
    } located[] = {
        {protocol::Event::CurrentLimit, 103, 3, true, false},
        {protocol::Event::CurrentLimit, 203, 3, false, true},
        {protocol::Event::GateCurrentLimit, 109, 9, true, false},
        {protocol::Event::GateCurrentLimit, 201, 1, false, true},
        {protocol::Event::TemperatureLimit, 4, 4, true, true},
    };
    for (const auto& c : located) {
        // Texts come from the protocol's message names, so LocateEvent is checked against that
        // wording rather than hand-written strings.
        const QString text = names.EventName(c.number, c.code);
        const auto where = LocateEvent(text);
        ASSERT_TRUE(where) << text.toStdString();
        EXPECT_EQ(where->position, c.position) << text.toStdString();
        EXPECT_EQ(where->positive, c.positive) << text.toStdString();
        EXPECT_EQ(where->negative, c.negative) << text.toStdString();
    }
    // Code 0 names no position, a stop on error no side, 12 is not one of the nine positions, and
    // an empty text locates nothing.
    for (const QString& text :
         {names.EventName(protocol::Event::StopOnError, 0), names.EventName(protocol::Event::CurrentLimit, 0),
          names.EventName(protocol::Event::TemperatureLimit, 0), QString("Grenzwertverletzung I+[12]"),
          QString()})
        EXPECT_FALSE(LocateEvent(text)) << text.toStdString();
}

TEST(ReportEvaluation, CriteriaAndStorageCycleNameComeFromTheConfiguration) {
    htrbtest::TestSite site;
    // Sets two criteria and one extra storage-cycle name; everything else is left to the defaults.
    site.writeIni("[BERICHT]\nFaktor_Ende_Anfang=10\nAbschaltung_nicht_bestanden=0\n"
                  "[EVENTS]\nE07=Zyklus\n");
    // The site has to be started for the configuration file to be read.
    ASSERT_TRUE(site.start().ok);
    const ReportCriteria c = LoadReportCriteria();
    EXPECT_DOUBLE_EQ(c.leakageFactor, 10);
    EXPECT_FALSE(c.switchOffFails);
    // Keys not in the file keep ReportCriteria's default.
    EXPECT_DOUBLE_EQ(c.leakageFloorMa, ReportCriteria{}.leakageFloorMa);
    EXPECT_TRUE(c.orderLeakageLimit);
    // Missing keys are written back with their defaults, so the file lists every criterion.
    const QByteArray ini = site.iniBytes();
    for (const char* key : {"Mindeststrom_Faktor_mA=", "Grenze_Imax_Auftrag=", "Grenze_IGmax_Auftrag=",
                            "Temperatur_Toleranz_K=", "Spannung_Mindestanteil_Prozent="})
        EXPECT_TRUE(ini.contains(key)) << key;
    // The built-in name comes first, then the one configured as E07.
    EXPECT_EQ(StorageCycleNames(), (QStringList{"Speicherzyklus", "Zyklus"}));

    // Records stored under either name stay out of the event list.
    auto records = viewtest::ReportRecords();
    // records[5] is record 6, an ordinary storage cycle renamed to the configured name.
    records[5].EREIGNIS = "Zyklus";
    const OrderEvaluation e =
        EvaluateOrder(tableOf(records), viewtest::ReportOrder(), c, StorageCycleNames());
    // Still only the five run events.
    EXPECT_EQ(e.events.size(), 5u);
    // The loaded criteria make a switch-off not fail, so position 5 passes.
    EXPECT_EQ(e.devices[4].overall, Verdict::Passed); // switch-off listed, not judged
    const QStringList texts = CriteriaTexts(c);
    // The criteria texts carry the loaded factor of 10.
    EXPECT_TRUE(
        texts.join('\n').contains("Sperrstrom an jedem Messpunkt und am Ende ≤ 10 × Sperrstrom Anfang"))
        << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.join('\n').contains("nur aufgeführt, nicht bewertet"));
}
