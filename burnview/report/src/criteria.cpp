#include "view/report/criteria.h"

#include "view/display.h"

#include <qzlib/ini.h>

namespace htrb::view::report {
namespace {

const QString kSection = QStringLiteral("Bericht");

QString number(double v, const char* pattern) {
    return FormatPattern(QString::fromUtf8(pattern), v);
}

} // namespace

ReportCriteria LoadReportCriteria() {
    ReportCriteria c;
    c.leakageFactor = qz::IniReadFloat(kSection, QStringLiteral("Faktor_Ende_Anfang"), c.leakageFactor);
    c.leakageFloorMa = qz::IniReadFloat(kSection, QStringLiteral("Mindeststrom_Faktor_mA"), c.leakageFloorMa);
    c.orderLeakageLimit =
        qz::IniReadBool(kSection, QStringLiteral("Grenze_Imax_Auftrag"), c.orderLeakageLimit);
    c.orderGateLimit = qz::IniReadBool(kSection, QStringLiteral("Grenze_IGmax_Auftrag"), c.orderGateLimit);
    c.switchOffFails =
        qz::IniReadBool(kSection, QStringLiteral("Abschaltung_nicht_bestanden"), c.switchOffFails);
    c.temperatureToleranceK =
        qz::IniReadFloat(kSection, QStringLiteral("Temperatur_Toleranz_K"), c.temperatureToleranceK);
    c.voltageSharePercent =
        qz::IniReadFloat(kSection, QStringLiteral("Spannung_Mindestanteil_Prozent"), c.voltageSharePercent);
    return c;
}

ReportSite LoadReportSite() {
    ReportSite site;
    site.laboratory = qz::IniReadString(kSection, QStringLiteral("Labor"), site.laboratory).trimmed();
    site.address = qz::IniReadString(kSection, QStringLiteral("Anschrift"), site.address).trimmed();
    site.method = qz::IniReadString(kSection, QStringLiteral("Methode"), site.method).trimmed();
    return site;
}

QStringList CriteriaTexts(const ReportCriteria& c) {
    QStringList lines;
    lines << QStringLiteral("Prüfbedingung: geregelte Temperatur innerhalb ± %1 des Sollwerts und "
                            "Sperrspannung mindestens %2 des Sollwerts der Seite")
                 .arg(number(c.temperatureToleranceK, "0.## K"), number(c.voltageSharePercent, "0.# %"));
    lines << QStringLiteral("Anfangs- und Endwert: erster und letzter Satz bei Prüfbedingung; Minimum und "
                            "Maximum über alle Sätze bei Prüfbedingung; negative Messwerte gelten als "
                            "nicht gemessen");
    lines << QStringLiteral("Sperrstrom Ende ≤ %1 × Sperrstrom Anfang (Anfangswerte unter %2 zählen als %2)")
                 .arg(number(c.leakageFactor, "0.##"), number(c.leakageFloorMa, "0.000 mA"));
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
        "Keine Messung bei Prüfbedingung ergibt \"nicht bestanden\"; eine unbelegte Seite "
        "\"nicht belegt\"; ein Auftrag ohne Messdaten wird nicht bewertet (\"keine Messdaten\")");
    return lines;
}

} // namespace htrb::view::report
