/*
 * Reads sets of report criteria from the configuration and turns a set into the lines and title
 * the report prints. LoadReportCriteria reads the unnamed set from section "Bericht" through the
 * qz ini functions, falling back to the struct's defaults. LoadCriteriaCatalog loads the
 * configuration text into a MemIni and builds a CriteriaCatalog. The catalog's constructor lays
 * each "BERICHT_KRITERIEN:" section over the unnamed set through readSet and then resolves the
 * default name. Faults are collected as German lines in problems_ instead of stopping the load,
 * and a set with any fault is left out. ParseReadPoints and ReadPointsText convert the read-point
 * list between text and sorted hours.
 */
#include "view/report/criteria.h"

#include "view/display.h"

#include <QRegularExpression>
#include <algorithm>
#include <qzlib/ini.h>
#include <qzlib/str.h>

namespace htrb::view::report {
namespace {

const QString kSection = QStringLiteral("Bericht");
const QString kDefaultKey = QStringLiteral("Kriterien");

// The keys of a set: the same in the unnamed set and in a named one.
namespace Key {
const QString Factor = QStringLiteral("Faktor_Ende_Anfang");
const QString Floor = QStringLiteral("Mindeststrom_Faktor_mA");
const QString LeakLimit = QStringLiteral("Sperrstrom_max_mA");
const QString GateLimit = QStringLiteral("Gatestrom_max_mA");
const QString OrderLeak = QStringLiteral("Grenze_Imax_Auftrag");
const QString OrderGate = QStringLiteral("Grenze_IGmax_Auftrag");
const QString SwitchOff = QStringLiteral("Abschaltung_nicht_bestanden");
const QString TempTolerance = QStringLiteral("Temperatur_Toleranz_K");
const QString VoltageShare = QStringLiteral("Spannung_Mindestanteil_Prozent");
const QString ReadPoints = QStringLiteral("Messpunkte_h");
const QString ReadTolerance = QStringLiteral("Messpunkt_Toleranz_h");
} // namespace Key

// Passes a display pattern such as "0.##" or "0.000 mA" on to FormatPattern.
QString number(double v, const char* pattern) {
    return FormatPattern(QString::fromUtf8(pattern), v);
}

// A named set over `base`: each key it has replaces the base's value; a key that cannot be read is a
// problem of the set, which is then not offered.
std::optional<ReportCriteria> readSet(const qz::MemIni& ini, const QString& section,
                                      const ReportCriteria& base, QStringList& problems) {
    // The set starts as a copy of base, so keys the section lacks keep the unnamed set's values.
    // The name is the trimmed text after the prefix: "[BERICHT_KRITERIEN: Kurz ]" gives "Kurz".
    ReportCriteria c = base;
    c.name = section.mid(kCriteriaSectionPrefix.size()).trimmed();
    // The shared list also holds the problems of earlier sets. Counting it first lets the final
    // check see only the problems this set added.
    const qsizetype before = problems.size();
    const auto bad = [&](const QString& key, const QString& value) {
        problems
            << QStringLiteral("Kriteriensatz „%1“: %2 = „%3“ ist kein gültiger Wert").arg(c.name, key, value);
    };
    // A missing key leaves the target alone. A text that does not parse, or that lies below min,
    // is reported and leaves the base value in place. With min 0, "-1" is a problem but "0" is
    // accepted.
    const auto readNumber = [&](const QString& key, double& target, double min) {
        if (!ini.hasKey(section, key)) return;
        const QString text = ini.value(section, key).trimmed();
        double v = 0;
        if (!qz::TryParseFloat(text, v) || v < min)
            bad(key, text);
        else
            target = v;
    };
    // A key that is present sets the flag from IsTrueWord on its trimmed value; a missing key
    // keeps the base flag.
    const auto readFlag = [&](const QString& key, bool& target) {
        if (ini.hasKey(section, key)) target = qz::IsTrueWord(ini.value(section, key).trimmed());
    };
    readNumber(Key::Factor, c.leakageFactor, 0);
    readNumber(Key::Floor, c.leakageFloorMa, 0);
    readNumber(Key::LeakLimit, c.leakageLimitMa, 0);
    readNumber(Key::GateLimit, c.gateLimitMa, 0);
    readFlag(Key::OrderLeak, c.orderLeakageLimit);
    readFlag(Key::OrderGate, c.orderGateLimit);
    readFlag(Key::SwitchOff, c.switchOffFails);
    readNumber(Key::TempTolerance, c.temperatureToleranceK, 0);
    readNumber(Key::VoltageShare, c.voltageSharePercent, 0);
    readNumber(Key::ReadTolerance, c.readPointToleranceH, 0);
    // The list is not trimmed before parsing, because ParseReadPoints splits on whitespace anyway.
    // A rejected list is reported trimmed, and the base points stay.
    if (ini.hasKey(section, Key::ReadPoints)) {
        const QString text = ini.value(section, Key::ReadPoints);
        if (const auto points = ParseReadPoints(text))
            c.readPointsH = *points;
        else
            bad(Key::ReadPoints, text.trimmed());
    }
    // readNumber accepts 0, so this separate test rejects a factor of 0. It also fails a set
    // without a factor key when the inherited base factor is not positive.
    if (c.leakageFactor <= 0) bad(Key::Factor, ini.value(section, Key::Factor));
    // A section that is only the prefix, with or without spaces, gets an empty name and is
    // rejected.
    if (c.name.isEmpty()) problems << QStringLiteral("Abschnitt [%1] ohne Namen").arg(section);
    // One problem or several from this set drop the whole set; the problems stay listed.
    if (problems.size() > before) return std::nullopt;
    return c;
}

} // namespace

// Splits on runs of ";", "," and whitespace, so "0, 168, 500,1000" and "0;168;500;1000" both give
// four parts. A comma therefore cannot be a decimal sign: "1,5" gives the hours 1 and 5. A part
// that does not parse, or is not at least 0, rejects the whole list; the negated test also rejects
// NaN. Blank text gives an empty list, not nullopt.
std::optional<std::vector<double>> ParseReadPoints(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    std::vector<double> hours;
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const double h = part.toDouble(&ok);
        if (!ok || !(h >= 0)) return std::nullopt;
        hours.push_back(h);
    }
    // Sorting before unique removes every repeat: "500 0 168 0" gives 0, 168, 500.
    std::sort(hours.begin(), hours.end());
    hours.erase(std::unique(hours.begin(), hours.end()), hours.end());
    return hours;
}

// Joins the values with "; ", a separator that ParseReadPoints accepts, so the text parses back to
// the same list.
QString ReadPointsText(const std::vector<double>& hours) {
    QStringList parts;
    for (double h : hours)
        parts << number(h, "0.##");
    return parts.join(QStringLiteral("; "));
}

// Slot 0 always holds the unnamed set with its name cleared. This keeps unnamed() and find("")
// working when no named section exists.
CriteriaCatalog::CriteriaCatalog(const qz::MemIni& ini, const ReportCriteria& base) {
    ReportCriteria unnamed = base;
    unnamed.name.clear();
    sets_.push_back(unnamed);
    for (const QString& section : ini.sections()) {
        // Sections match the prefix in any case. A set whose name find already resolves, compared
        // without case, is reported as a duplicate, and the first one is kept.
        if (!section.startsWith(kCriteriaSectionPrefix, Qt::CaseInsensitive)) continue;
        const auto set = readSet(ini, section, unnamed, problems_);
        if (!set) continue;
        if (find(set->name)) {
            problems_ << QStringLiteral("Kriteriensatz „%1“ ist doppelt vorhanden").arg(set->name);
            continue;
        }
        sets_.push_back(*set);
    }
    // The default is resolved only after every set is in, so a default naming a later section is
    // still found. It is matched without case and stored with the section's spelling. An unknown
    // name becomes a problem, and the default falls back to the unnamed set.
    default_ = ini.value(kSection, kDefaultKey).trimmed();
    QString error;
    if (!default_.isEmpty()) {
        // Named as the set's section spells it.
        if (const auto set = find(default_, &error)) {
            default_ = set->name;
        } else {
            problems_ << error;
            default_.clear();
        }
    }
}

// Starts at 1, so the unnamed set never appears in the list.
QStringList CriteriaCatalog::names() const {
    QStringList list;
    for (size_t i = 1; i < sets_.size(); ++i)
        list << sets_[i].name;
    return list;
}

// A blank name means the default set; with no default, that is slot 0. For example, with default
// "Kurz", find("") returns the "Kurz" set. The search over named sets also starts at 1.
std::optional<ReportCriteria> CriteriaCatalog::find(const QString& name, QString* error) const {
    const QString wanted = name.trimmed().isEmpty() ? default_ : name.trimmed();
    if (wanted.isEmpty()) return sets_.front();
    for (size_t i = 1; i < sets_.size(); ++i)
        if (sets_[i].name.compare(wanted, Qt::CaseInsensitive) == 0) return sets_[i];
    if (error) *error = QStringLiteral("Kriteriensatz „%1“ nicht vorhanden").arg(wanted);
    return std::nullopt;
}

// Each key of "Bericht" falls back to the struct's default. Only the two fixed limits and the read
// tolerance are clamped at 0; the other numbers are taken as read. A read-point list that does not
// parse keeps the default points without any report.
ReportCriteria LoadReportCriteria() {
    ReportCriteria c;
    c.leakageFactor = qz::IniReadFloat(kSection, Key::Factor, c.leakageFactor);
    c.leakageFloorMa = qz::IniReadFloat(kSection, Key::Floor, c.leakageFloorMa);
    c.leakageLimitMa = std::max(0.0, qz::IniReadFloat(kSection, Key::LeakLimit, c.leakageLimitMa));
    c.gateLimitMa = std::max(0.0, qz::IniReadFloat(kSection, Key::GateLimit, c.gateLimitMa));
    c.orderLeakageLimit = qz::IniReadBool(kSection, Key::OrderLeak, c.orderLeakageLimit);
    c.orderGateLimit = qz::IniReadBool(kSection, Key::OrderGate, c.orderGateLimit);
    c.switchOffFails = qz::IniReadBool(kSection, Key::SwitchOff, c.switchOffFails);
    c.temperatureToleranceK = qz::IniReadFloat(kSection, Key::TempTolerance, c.temperatureToleranceK);
    c.voltageSharePercent = qz::IniReadFloat(kSection, Key::VoltageShare, c.voltageSharePercent);
    c.readPointToleranceH =
        std::max(0.0, qz::IniReadFloat(kSection, Key::ReadTolerance, c.readPointToleranceH));
    const QString points = qz::IniReadString(kSection, Key::ReadPoints, ReadPointsText(c.readPointsH));
    if (const auto parsed = ParseReadPoints(points)) c.readPointsH = *parsed;
    return c;
}

CriteriaCatalog LoadCriteriaCatalog() {
    const ReportCriteria base = LoadReportCriteria();
    // The returned value is ignored here; the catalog takes the default name from the text loaded
    // next.
    qz::IniReadString(kSection, kDefaultKey, QString()); // listed in the file, empty: the unnamed set
    qz::MemIni ini;
    ini.loadText(qz::IniText());
    return CriteriaCatalog(ini, base);
}

// Each text is trimmed; a missing key keeps the struct's value, which for the method is its
// built-in text.
ReportSite LoadReportSite() {
    ReportSite site;
    site.laboratory = qz::IniReadString(kSection, QStringLiteral("Labor"), site.laboratory).trimmed();
    site.address = qz::IniReadString(kSection, QStringLiteral("Anschrift"), site.address).trimmed();
    site.method = qz::IniReadString(kSection, QStringLiteral("Methode"), site.method).trimmed();
    return site;
}

QString CriteriaTitle(const ReportCriteria& c) {
    return c.name.isEmpty() ? QStringLiteral("Standardkriterien des Labors")
                            : QStringLiteral("Kriteriensatz „%1“").arg(c.name);
}

// Always returns ten lines in a fixed order, ending with the decision rule. Each optional check
// prints either its value or that it does not apply, so every set gives the same number of lines.
QStringList CriteriaTexts(const ReportCriteria& c) {
    QStringList lines;
    lines << QStringLiteral("Prüfbedingung: geregelte Temperatur innerhalb ± %1 des Sollwerts und "
                            "Sperrspannung mindestens %2 des Sollwerts der Seite")
                 .arg(number(c.temperatureToleranceK, "0.## K"), number(c.voltageSharePercent, "0.# %"));
    lines << QStringLiteral("Anfangswert: erster Satz bei Prüfbedingung; Endwert: letzter Satz bei "
                            "Prüfbedingung; negative Messwerte gelten als nicht gemessen");
    // With no read points the line says that only the initial and final values are judged.
    // Otherwise it gives the points and the tolerance after each point.
    lines << (c.readPointsH.empty()
                  ? QStringLiteral("Messpunkte: keine (bewertet werden Anfangs- und Endwert)")
                  : QStringLiteral("Messpunkte: %1 h; Wert eines Messpunkts: erster Satz bei Prüfbedingung "
                                   "ab dem Messpunkt, höchstens %2 danach; ohne solchen Satz „–“ "
                                   "(nicht erreicht)")
                        .arg(ReadPointsText(c.readPointsH), number(c.readPointToleranceH, "0.## h")));
    lines << QStringLiteral("Sperrstrom an jedem Messpunkt und am Ende ≤ %1 × Sperrstrom Anfang "
                            "(Anfangswerte unter %2 zählen als %2)")
                 .arg(number(c.leakageFactor, "0.##"), number(c.leakageFloorMa, "0.000 mA"));
    lines << (c.leakageLimitMa > 0
                  ? QStringLiteral("Sperrstrom an jedem Messpunkt und am Ende ≤ %1 (fester Grenzwert)")
                        .arg(number(c.leakageLimitMa, "0.000 mA"))
                  : QStringLiteral("Fester Grenzwert für den Sperrstrom: keiner"));
    lines << (c.gateLimitMa > 0
                  ? QStringLiteral("Gatestrom an jedem Messpunkt und am Ende ≤ %1 (fester Grenzwert)")
                        .arg(number(c.gateLimitMa, "0.00 mA"))
                  : QStringLiteral("Fester Grenzwert für den Gatestrom: keiner"));
    lines << (c.orderLeakageLimit
                  ? QStringLiteral("Sperrstrom Ende ≤ i max des Auftrags (Seite + / Seite -), wenn gesetzt")
                  : QStringLiteral("Sperrstrom Ende gegen i max des Auftrags: nicht geprüft"));
    lines << (c.orderGateLimit
                  ? QStringLiteral("Gatestrom Ende ≤ IG max des Auftrags (Seite + / Seite -), wenn gesetzt")
                  : QStringLiteral("Gatestrom Ende gegen IG max des Auftrags: nicht geprüft"));
    lines << (c.switchOffFails
                  ? QStringLiteral("Keine Abschaltung: eine Grenzwertverletzung der Position oder Seite "
                                   "ergibt \"nicht bestanden\"")
                  : QStringLiteral(
                        "Abschaltungen durch Grenzwertverletzung: nur aufgeführt, nicht bewertet"));
    lines << QStringLiteral(
        "Entscheidungsregel: ein Prüfling hat bestanden, wenn jede belegte Seite jede der obigen "
        "Bedingungen erfüllt; verletzt eine Seite eine Bedingung, ist er \"nicht bestanden\". Keine "
        "Messung bei Prüfbedingung ergibt \"nicht bestanden\"; eine unbelegte Seite \"nicht belegt\"; "
        "ein Auftrag ohne Messdaten wird nicht bewertet (\"keine Messdaten\")");
    return lines;
}

} // namespace htrb::view::report
