/*
 * Judges each position and side of a burn-in order from its record table, the order header and a
 * set of report criteria. For every position and side, EvaluateOrder first gathers statistics over
 * the records taken at test conditions and picks the record for each read point. It then totals
 * the held voltages and test hours, attaches the first limit event to each side, and judges each
 * side into a verdict with reasons. The steps share one OrderEvaluation and must run in that
 * order, since judging reads the events that are stored in the side statistics.
 */
#include "view/report/evaluation.h"

#include "view/display.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <protocol/names.h>
#include <protocol/vocabulary.h>
#include <qzlib/ini.h>
#include <unordered_map>

namespace htrb::view::report {
namespace {

// Pads the position to two digits, so prefix "TJ_POS_" and position 3 give "TJ_POS_03".
QString positionColumn(const char* prefix, int position) {
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(position, 2, 10, QChar(u'0'));
}

// The arrays one side of one position is judged by.
struct SideColumns {
    // Each span is a whole column indexed by record row. regulated points at the same data as tj,
    // as tc or as the diode column, depending on the control mode.
    std::span<const double> leak, gate, tj, tc, regulated, voltage;
    double setpoint = 0, requiredVoltage = 0;
};

SideColumns columnsOf(const RecordTable& t, const TAuftragskopf& h, const ReportCriteria& c, int position,
                      Side side) {
    const bool pos = side == Side::Positive;
    SideColumns s;
    s.leak = t.numbers(positionColumn(pos ? "I_DRM_" : "I_RRM_", position));
    s.gate = t.numbers(positionColumn(pos ? "IG_POS_" : "IG_NEG_", position));
    s.tj = t.numbers(positionColumn(pos ? "TJ_POS_" : "TJ_NEG_", position));
    s.tc = t.numbers(positionColumn("TC_", position));
    // An unknown mode is read as case temperature control.
    const ControlMode mode = ControlModeOf(h.REGELMODUS).value_or(ControlMode::Case);
    switch (mode) {
    case ControlMode::Junction:
        s.regulated = s.tj;
        break;
    case ControlMode::Diode:
        s.regulated = t.numbers(positionColumn(pos ? "TD_POS_" : "TD_NEG_", position));
        break;
    case ControlMode::Case:
        s.regulated = s.tc;
        break;
    }
    s.setpoint = RegulatedSetpoint(h, mode);
    s.voltage = t.numbers(pos ? QStringLiteral("U_DRM") : QStringLiteral("U_RRM"));
    // Example: U_S_POS 1200 with a voltage share of 80 % requires at least 960 at the voltage
    // column.
    s.requiredVoltage = std::abs(pos ? h.U_S_POS : h.U_S_NEG) * c.voltageSharePercent / 100.0;
    return s;
}

bool atTestConditions(const SideColumns& s, const ReportCriteria& c, size_t row) {
    const double u = std::abs(s.voltage[row]);
    // Without a required voltage (zero share or zero order voltage), any nonzero voltage counts as
    // applied.
    const bool voltageOn = s.requiredVoltage > 0 ? u >= s.requiredVoltage : u > 0;
    if (!voltageOn) return false;
    // A setpoint of zero or below turns the temperature check off; otherwise the regulated
    // temperature must lie within the tolerance, in either direction.
    return s.setpoint <= 0 || std::abs(s.regulated[row] - s.setpoint) <= c.temperatureToleranceK;
}

// `atTest` collects, per record, whether any occupied side measured so far was at test conditions.
SideStats measureSide(const RecordTable& t, const TAuftragskopf& h, const ReportCriteria& c, int position,
                      Side side, std::vector<char>& atTest) {
    SideStats st;
    st.position = position;
    st.side = side;
    // Positions are 1-based while the occupancy arrays are 0-based.
    st.occupied = side == Side::Positive ? h.P[position - 1] : h.M[position - 1];
    const SideColumns s = columnsOf(t, h, c, position, side);
    const size_t rows = size_t(t.rowCount());
    const auto hours = t.numbers(QStringLiteral("ZEIT_STD"));
    // One entry is pushed per read point, empty when no record fits, so readPoints stays
    // index-aligned with c.readPointsH.
    for (double point : c.readPointsH) {
        const auto row = ReadPointRecord(hours, point, c.readPointToleranceH, [&](size_t i) {
            return s.leak[i] >= 0 && atTestConditions(s, c, i);
        });
        if (!row) {
            st.readPoints.emplace_back();
            continue;
        }
        ReadPointValue v;
        v.hours = hours[*row];
        v.leak = s.leak[*row];
        if (s.gate[*row] >= 0) v.gate = s.gate[*row];
        st.readPoints.emplace_back(v);
    }
    // testRecords counts rows for unoccupied sides too, but only occupied sides mark the shared
    // per-record flags that measureConditions later sums.
    for (size_t i = 0; i < rows; ++i) {
        if (!atTestConditions(s, c, i)) continue;
        ++st.testRecords;
        if (st.occupied) atTest[i] = 1;
        // A negative reading is the controller's "nothing measured here".
        if (s.leak[i] >= 0) {
            if (!st.leakFirst) st.leakFirst = s.leak[i];
            st.leakLast = s.leak[i];
            st.leak.add(s.leak[i]);
        }
        if (s.gate[i] >= 0) {
            if (!st.gateFirst) st.gateFirst = s.gate[i];
            st.gateLast = s.gate[i];
            st.gate.add(s.gate[i]);
        }
        // Negative temperatures (-0,1) are "not measured" as well.
        if (s.tj[i] >= 0) st.tj.add(s.tj[i]);
        if (s.tc[i] >= 0) st.tc.add(s.tc[i]);
    }
    return st;
}

QString mA(double v) {
    return FormatPattern(QStringLiteral("0.000 mA"), v);
}
QString gateMa(double v) {
    return FormatPattern(QStringLiteral("0.00 mA"), v);
}

QString atHours(double h) {
    return QStringLiteral("bei ") + FormatPattern(QStringLiteral("0.## h"), h);
}

// An unoccupied side returns the default verdict with no reasons. A side fails as soon as any
// reason is collected, and the reasons keep the order in which the rules are checked below.
SideVerdict judge(const SideStats& s, const TAuftragskopf& h, const ReportCriteria& c) {
    SideVerdict v;
    if (!s.occupied) return v;
    const bool pos = s.side == Side::Positive;
    if (c.switchOffFails && s.firstEvent)
        v.reasons << QStringLiteral("Abschaltung bei %1 (%2)")
                         .arg(FormatPattern(QStringLiteral("0.00 h"), s.firstEvent->hours),
                              s.firstEvent->text);
    // Each rule is checked at the read points in their order and at the end; the first value that
    // breaks it is named.
    struct Taken {
        QString where;
        std::optional<double> leak, gate;
    };
    std::vector<Taken> taken;
    // The read point label uses the requested hour, not the hour of the record found, so a point
    // at 0 h matched by the record at 3 h is reported "bei 0 h".
    for (size_t i = 0; i < s.readPoints.size() && i < c.readPointsH.size(); ++i)
        if (const auto& rp = s.readPoints[i])
            taken.push_back({atHours(c.readPointsH[i]), rp->leak, rp->gate});
    // The end entry always comes last, so a value that breaks a rule at a read point is named
    // before the end value.
    taken.push_back({QStringLiteral("Ende"), s.leakLast, s.gateLast});
    const auto firstBreak = [&](auto value, auto breaks) -> std::optional<std::pair<QString, double>> {
        for (const Taken& t : taken) {
            const std::optional<double> x = value(t);
            if (x && breaks(*x)) return std::make_pair(t.where, *x);
        }
        return std::nullopt;
    };
    const auto leakOf = [](const Taken& t) { return t.leak; };
    const auto gateOf = [](const Taken& t) { return t.gate; };
    if (!s.leakFirst) {
        v.reasons << QStringLiteral("keine Messung bei Prüfbedingung");
    } else {
        // Example: first leakage 0.02 mA with a floor of 0.05 mA and factor 5 fails above 0.25 mA,
        // and the text then names the floor as "(Mindeststrom)".
        const double base = std::max(*s.leakFirst, c.leakageFloorMa);
        if (const auto b = firstBreak(leakOf, [&](double x) { return x > c.leakageFactor * base; }))
            v.reasons << QStringLiteral("I %1 %2 > %3 × %4")
                             .arg(b->first, mA(b->second),
                                  FormatPattern(QStringLiteral("0.##"), c.leakageFactor),
                                  *s.leakFirst < c.leakageFloorMa
                                      ? mA(base) + QStringLiteral(" (Mindeststrom)")
                                      : QStringLiteral("I Anfang ") + mA(base));
        if (c.leakageLimitMa > 0)
            if (const auto b = firstBreak(leakOf, [&](double x) { return x > c.leakageLimitMa; }))
                v.reasons << QStringLiteral("I %1 %2 > Grenzwert %3")
                                 .arg(b->first, mA(b->second), mA(c.leakageLimitMa));
        const double limit = pos ? h.I_MAX_POS : h.I_MAX_NEG;
        // leakLast is set together with leakFirst, so dereferencing it here is sound. The order's
        // own limit is checked only against the end value.
        if (c.orderLeakageLimit && limit > 0 && *s.leakLast > limit)
            v.reasons << QStringLiteral("I Ende %1 > i max %2").arg(mA(*s.leakLast), mA(limit));
    }
    if (c.gateLimitMa > 0)
        if (const auto b = firstBreak(gateOf, [&](double x) { return x > c.gateLimitMa; }))
            v.reasons << QStringLiteral("IG %1 %2 > Grenzwert %3")
                             .arg(b->first, gateMa(b->second), gateMa(c.gateLimitMa));
    const double gateLimit = pos ? h.I_GATE_MAX_POS : h.I_GATE_MAX_NEG;
    // gateLast can be empty even when leakage was measured, because gate readings are filtered
    // separately.
    if (c.orderGateLimit && gateLimit > 0 && s.gateLast && *s.gateLast > gateLimit)
        v.reasons << QStringLiteral("IG Ende %1 > IG max %2").arg(gateMa(*s.gateLast), gateMa(gateLimit));
    v.verdict = v.reasons.isEmpty() ? Verdict::Passed : Verdict::Failed;
    return v;
}

// Events in record order; each side keeps the first limit violation that concerns it.
void collectEvents(const RecordTable& t, const QStringList& storageCycleNames, OrderEvaluation& e) {
    const int text = RecordColumnIndex(QStringLiteral("EREIGNIS"));
    const auto satznr = t.numbers(QStringLiteral("SATZNR"));
    const auto zeitpunkt = t.numbers(QStringLiteral("ZEITPUNKT"));
    const auto hours = t.numbers(QStringLiteral("ZEIT_STD"));
    // Event texts repeat (they are held once each): decide once per distinct text.
    struct Kind {
        bool listed;
        std::optional<EventLocation> where;
    };
    // The key is the address of the held text, so texts with equal content share one entry only if
    // the table holds them once. Each text is trimmed and classified a single time.
    std::unordered_map<const QString*, Kind> kinds;
    for (int row = 0; row < t.rowCount(); ++row) {
        const QString& s = t.text(text, row);
        auto it = kinds.find(&s);
        if (it == kinds.end()) {
            const QString trimmed = s.trimmed();
            // Blank texts and storage cycle names are not listed as events, and they are never
            // located.
            const bool listed = !trimmed.isEmpty() && !storageCycleNames.contains(trimmed);
            it = kinds.emplace(&s, Kind{listed, listed ? LocateEvent(trimmed) : std::nullopt}).first;
        }
        if (!it->second.listed) continue;
        const ReportEvent ev{int(satznr[size_t(row)]), zeitpunkt[size_t(row)], hours[size_t(row)],
                             s.trimmed()};
        e.events.push_back(ev);
        if (const auto& where = it->second.where) {
            for (Side side : {Side::Positive, Side::Negative}) {
                if (side == Side::Positive ? !where->positive : !where->negative) continue;
                // Positive sides occupy the first kPositions slots and negative sides the next
                // kPositions slots, the same layout EvaluateOrder fills.
                SideStats& st =
                    e.sides[size_t((side == Side::Positive ? 0 : kPositions) + where->position - 1)];
                // Rows are visited in order, so each side keeps its earliest matching event. A "T"
                // event reaches both sides of its position.
                if (!st.firstEvent) st.firstEvent = ev;
            }
        }
    }
}

// For each gap, returns the ZEITPUNKT of the record just before it and of the record just after
// it, in the order of gaps. A neighbour record number that is absent from the table keeps the time
// 0.
std::vector<std::pair<double, double>> gapTimes(const RecordTable& t, const std::vector<RecordGap>& gaps) {
    std::unordered_map<int, double> timeOf; // only the neighbours of the gaps
    for (const RecordGap& g : gaps) {
        timeOf.emplace(g.first - 1, 0.0);
        timeOf.emplace(g.last + 1, 0.0);
    }
    if (!gaps.empty()) {
        const auto satznr = t.numbers(QStringLiteral("SATZNR"));
        const auto zeitpunkt = t.numbers(QStringLiteral("ZEITPUNKT"));
        for (size_t i = 0; i < satznr.size(); ++i)
            if (auto it = timeOf.find(int(satznr[i])); it != timeOf.end()) it->second = zeitpunkt[i];
    }
    std::vector<std::pair<double, double>> times;
    for (const RecordGap& g : gaps)
        times.emplace_back(timeOf[g.first - 1], timeOf[g.last + 1]);
    return times;
}

void measureConditions(const RecordTable& t, const std::array<std::vector<char>, 2>& sideAtTest,
                       OrderEvaluation& e) {
    const auto hours = t.numbers(QStringLiteral("ZEIT_STD"));
    const std::array<std::span<const double>, 2> voltage{t.numbers(QStringLiteral("U_DRM")),
                                                         t.numbers(QStringLiteral("U_RRM"))};
    for (size_t i = 0; i < size_t(e.records); ++i) {
        for (size_t side = 0; side < 2; ++side)
            if (sideAtTest[side][i]) e.heldVoltage[side].add(std::abs(voltage[side][i]));
        // The interval ending at record i counts when either side was at test at i. Example:
        // records at 2 h and 3 h with the 3 h record at test add 1 h. The first record adds
        // nothing.
        if (i > 0 && (sideAtTest[0][i] || sideAtTest[1][i])) e.hoursAtTest += hours[i] - hours[i - 1];
    }
    if (e.records > 0) e.hoursTotal = hours.back() - hours.front();
}

} // namespace

void ValueRange::add(double v) {
    sum += v;
    ++count;
    // The first value sets both min and max, so min and max are meaningful only while valid is
    // true.
    if (!valid) {
        min = max = v;
        valid = true;
        return;
    }
    min = std::min(min, v);
    max = std::max(max, v);
}

std::optional<double> SideStats::ratio() const {
    // Undefined when either end is missing or the first leakage is not positive, which avoids
    // dividing by zero.
    if (!leakFirst || !leakLast || *leakFirst <= 0) return std::nullopt;
    return *leakLast / *leakFirst;
}

std::optional<size_t> ReadPointRecord(std::span<const double> hours, double point, double tolerance,
                                      const std::function<bool(size_t)>& usable) {
    // hours must be sorted ascending. Only records at or after the point are searched, up to point
    // plus tolerance inclusive. Example: hours 0, 1, 2, 3 with point 2.5 find row 3 at tolerance
    // 0.5 but nothing at 0.4.
    auto it = std::lower_bound(hours.begin(), hours.end(), point);
    for (; it != hours.end() && *it <= point + tolerance; ++it) {
        const size_t i = size_t(it - hours.begin());
        if (usable(i)) return i;
    }
    return std::nullopt;
}

std::optional<EventLocation> LocateEvent(const QString& text) {
    // The texts the controller's limit events (temperature, current, gate current) are stored with.
    static const QRegularExpression limit(
        QStringLiteral("^Grenzwertverletzung (T|I\\+|I-|Ig\\+|Ig-)\\[(\\d+)\\]$"));
    const QRegularExpressionMatch m = limit.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int position = m.captured(2).toInt();
    // A number outside 1..kPositions is treated as an unlocated event rather than indexing out of
    // range.
    if (position < 1 || position > kPositions) return std::nullopt;
    const QString quantity = m.captured(1);
    EventLocation where;
    where.position = position;
    where.positive = quantity == u'T' || quantity.endsWith(u'+');
    where.negative = quantity == u'T' || quantity.endsWith(u'-');
    return where;
}

QString VerdictText(Verdict v) {
    switch (v) {
    case Verdict::Passed:
        return QStringLiteral("bestanden");
    case Verdict::Failed:
        return QStringLiteral("nicht bestanden");
    case Verdict::NoData:
        return QStringLiteral("keine Messdaten");
    case Verdict::NotOccupied:
        break;
    }
    // NotOccupied, and any value not listed above, give this text.
    return QStringLiteral("nicht belegt");
}

int OrderEvaluation::count(Verdict v) const {
    int n = 0;
    for (const DeviceVerdict& d : devices)
        n += d.overall == v ? 1 : 0;
    return n;
}

QStringList StorageCycleNames() {
    // The list holds the built-in name and, if the ini configures a different non-empty one (cut
    // to the maximum name length, then trimmed), that name as well.
    const QString builtIn = protocol::MessageNames().eventEntry(protocol::Event::StorageCycle).trimmed();
    const QString configured = qz::IniReadString(QStringLiteral("Events"), QStringLiteral("E07"), builtIn)
                                   .left(protocol::MessageNames::MaxNameLength)
                                   .trimmed();
    QStringList names{builtIn};
    if (!configured.isEmpty() && configured != builtIn) names << configured;
    return names;
}

OrderEvaluation EvaluateOrder(const RecordTable& t, const TAuftragskopf& h, const ReportCriteria& c,
                              const QStringList& storageCycleNames) {
    OrderEvaluation e;
    e.criteria = c;
    e.records = t.rowCount();
    if (e.records > 0) {
        const auto zeitpunkt = t.numbers(QStringLiteral("ZEITPUNKT"));
        const auto hours = t.numbers(QStringLiteral("ZEIT_STD"));
        e.firstTime = zeitpunkt.front();
        e.lastTime = zeitpunkt.back();
        e.firstHours = hours.front();
        e.lastHours = hours.back();
    }
    const auto satznr = t.numbers(QStringLiteral("SATZNR"));
    // Gaps are found from the SATZNR sequence as stored, and their neighbour times are looked up
    // right after.
    e.gaps = FindRecordGaps(std::vector<int>(satznr.begin(), satznr.end()));
    e.gapTimes = gapTimes(t, e.gaps);
    const size_t rows = size_t(e.records);
    std::array<std::vector<char>, 2> sideAtTest{std::vector<char>(rows, 0), std::vector<char>(rows, 0)};
    // measureSide assigns a fresh SideStats to each slot, so it must run before collectEvents
    // writes firstEvent into the same slots.
    for (int p = 1; p <= kPositions; ++p)
        for (Side side : {Side::Positive, Side::Negative})
            e.sides[size_t((side == Side::Positive ? 0 : kPositions) + p - 1)] =
                measureSide(t, h, c, p, side, sideAtTest[side == Side::Positive ? 0 : 1]);
    // Relies on sideAtTest being fully marked by the loop above.
    measureConditions(t, sideAtTest, e);
    collectEvents(t, storageCycleNames, e);
    for (int p = 1; p <= kPositions; ++p) {
        DeviceVerdict& d = e.devices[size_t(p - 1)];
        d.position = p;
        d.device = h.N[size_t(p - 1)];
        d.positive = judge(e.stats(p, Side::Positive), h, c);
        d.negative = judge(e.stats(p, Side::Negative), h, c);
        const bool failed = d.positive.verdict == Verdict::Failed || d.negative.verdict == Verdict::Failed;
        const bool occupied =
            d.positive.verdict != Verdict::NotOccupied || d.negative.verdict != Verdict::NotOccupied;
        // A failure on either side fails the device; otherwise a device with any occupied side
        // passes.
        d.overall = failed ? Verdict::Failed : occupied ? Verdict::Passed : Verdict::NotOccupied;
        // With no records, an occupied side would fail only with "keine Messung"; it is reported
        // as NoData instead, which also overrides the device's Failed.
        if (e.records == 0 && occupied) {
            for (SideVerdict* v : {&d.positive, &d.negative})
                if (v->verdict != Verdict::NotOccupied) *v = {Verdict::NoData, {}};
            d.overall = Verdict::NoData;
        }
    }
    return e;
}

} // namespace htrb::view::report
