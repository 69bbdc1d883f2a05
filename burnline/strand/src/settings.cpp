/*
 * Reads a strand's settings from its own ini section into a StrandSettings value, with a fixed
 * default for each key read. Colours come from the shared Programm section and state codes from
 * UZQStatus_Texte. The file also keeps the process-wide message name table. LoadEventNames
 * rebuilds it from the built-in texts, overridden by the Events and Fehler sections.
 */
#include "strand/settings.h"

#include "strand/board.h"

#include <qzlib/ini.h>

#include <QDir>

namespace burnline {

namespace {
QColor readColor(const char* key, const QColor& def) {
    return qz::IniReadColor("Programm", key, def);
}
} // namespace

StrandSettings ReadStrandSettings(const QString& s) {
    StrandSettings t;
    t.left = qz::IniReadInteger(s, "left", 1);
    t.top = qz::IniReadInteger(s, "top", 0);
    t.StatusFrequenz = qz::IniReadInteger(s, "StatusFrequenz", 5000);
    t.Timeout = qz::IniReadInteger(s, "Timeout", 5000);
    t.config.U_max_Prozent = qz::IniReadInteger(s, "U_max_Prozent", 110);
    t.config.DAC_Min = qz::IniReadInteger(s, "DAC_Min", 50);
    t.config.DAC_Max = qz::IniReadInteger(s, "DAC_Max", 3000);
    t.config.DAC_Faktor_pos = qz::IniReadFloat(s, "DAC_Faktor_pos", 1.5);
    t.config.DAC_Faktor_neg = qz::IniReadFloat(s, "DAC_Faktor_neg", 1.5);
    t.config.Rampe_VPS = qz::IniReadFloat(s, "Rampe_VPS", 50);
    t.config.Luefter_Einschalttemp = qz::IniReadFloat(s, "Lüfter_Einschalttemp", 0);
    t.config.Luefter_Drehzahl = qz::IniReadFloat(s, "Lüfter_Drehzahl", 0);
    t.Kalibriermodus = qz::IniReadBool(s, "Kalibriermodus", false);

    t.Farbe_Aktiv_Background = readColor("Farbe_Aktiv_Background", QColor(192, 192, 192));
    t.Farbe_Aktiv = readColor("Farbe_Aktiv", Qt::black);
    t.Farbe_Fehler_Background = readColor("Farbe_Fehler_Background", Qt::red);
    t.Farbe_Fehler = readColor("Farbe_Fehler", Qt::white);
    t.Farbe_WaitforStart = readColor("Farbe_WaitforStart", Qt::red);

    // The drive-rooted default of the original stations lives below the data folder here.
    const QString stateFile = qz::IniReadExpanded(s, "UZQ_Filename", "$Datapath\\UZQ\\UZQSTAT_" + s + ".txt");
    // Backslashes in the ini value become slashes before cleanPath, so both spellings of a path
    // resolve the same way.
    t.UZQ_Filename = QDir::cleanPath(QString(stateFile).replace(u'\\', u'/'));
    for (const TStateKeyDefault& k : StateKeyDefaults())
        t.stateCodes.insert(k.key, qz::IniReadString("UZQStatus_Texte", k.key, k.code));

    // A fixed address whose last character names the strand, so strand 1 defaults to ….1.
    t.host = qz::IniReadString(s, "IPAdresse", "192.168.0.20" + s.right(1));
    // toUInt gives 0 for text that is not a number.
    t.port = quint16(qz::IniReadString(s, "Port", "1209").trimmed().toUInt());
    return t;
}

protocol::MessageNames& Names() {
    // A function-local static, built on first use and shared by every caller of Names().
    static protocol::MessageNames names;
    return names;
}

void LoadEventNames() {
    QHash<QString, QString> values;
    const protocol::MessageNames builtIn;
    // Entries run from 1 to TableSize - 1 with two-digit keys, so entry 7 is read as E07 and F07.
    // A missing key falls back to the built-in text.
    for (int i = 1; i < protocol::MessageNames::TableSize; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        values.insert("E" + number, qz::IniReadString("Events", "E" + number, builtIn.eventEntry(i)));
        values.insert("F" + number, qz::IniReadString("Fehler", "F" + number, builtIn.faultEntry(i)));
    }
    // The table is reset first, so the overrides apply to a fresh built-in table rather than to a
    // previous load.
    Names() = protocol::MessageNames();
    Names().applyOverrides(values);
}

} // namespace burnline
