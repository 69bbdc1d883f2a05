/*
 * Turns event and fault numbers into display texts: two arrays indexed by number hold the built-in
 * German names, configuration overrides replace single entries, and EventName and FaultName
 * compose the final text with the position appended. Numbers without a usable entry fall back to
 * "Ereignis N" or "Fehler N".
 */
#include "protocol/names.h"

#include "protocol/vocabulary.h"

#include <utility>

namespace protocol {
namespace {

// Indexed by event number; numbers not listed stay empty strings in the table.
const std::pair<int, const char16_t*> kBuiltInEvents[] = {
    {1, u"Versuchsstart"},
    {2, u"Vorlaufende"},
    {3, u"Manuell Stop"},
    {4, u"TCPIP Stop"},
    {5, u"Stop on Error"},
    {6, u"Fortsetzung"},
    {7, u"Speicherzyklus"},
    {8, u"Versuchsende"},
    {9, u"Einregeln Ende"},
    {11, u"HSMM Kommunikationsproblem"},
    {12, u"Trafo links nicht erreicht"},
    {13, u"SummenStrom überschritten"},
    {14, u"MaximalSpannung überschritten"},
    {15, u"Bauteilanzahl falsch"},
    {16, u"Spannung unsymetrisch"},
    {17, u"Kondensator "},
    {18, u"HV-Schalter-Fehler"},
    {19, u"Stromabschaltung HSMM"},
    {20, u"Gatestrom überschritten"},
    {21, u"Temp-Regler "},
};

const std::pair<int, const char16_t*> kBuiltInFaults[] = {
    {1, u"Fehler beim Speichern"},
    {2, u"Haube offen"},
    {3, u"CANBus "},
    {4, u"Not Ready"},
    {5, u"Datensatz nicht vorhanden"},
    {6, u"unerwartet"},
    {7, u"TCPIP"},
    {10, u"Temperaturbereich"},
    {11, u"Kommunikation HSMM"},
    {12, u"Trafo <0> nicht erreichbar"},
    {13, u"Summenstromüberschreitung"},
    {14, u"Spannung zu groß"},
    {15, u"Strom passt nicht zu Bauteilanzahl"},
    {16, u"Spannung unsymetrisch"},
    {17, u"Kondensator falsch geschaltet"},
    {18, u"HV-Schalter-Fehler"},
    {19, u"Stromabschaltung HSMM"},
    {20, u"Gatestrom zu groß"},
    {21, u"Temp-Regler defekt"},
    {22, u"IGBT_Abschaltung"},
    {23, u"Strombegrenzung"},
    {24, u"Ampel_gruen"},
    {25, u"Ampel_rot"},
    {26, u"Temp_Langzeit"},
    {27, u"Komm_Eurotherm"},
    {28, u"Spg-korrektur nicht möglich"},
};

// Key index "E01" -> 1 for the given prefix letter; 0 when the key is not of that form.
int overrideIndex(const QString& key, QChar prefix) {
    // Exactly three characters, the letter in either case and two digits, e.g. "e07" gives 7;
    // "E00" and numbers from 41 give 0 and are ignored.
    if (key.size() != 3 || key[0].toUpper() != prefix || !key[1].isDigit() || !key[2].isDigit()) return 0;
    const int index = key.mid(1).toInt();
    return index >= 1 && index < MessageNames::TableSize ? index : 0;
}

// The bracketed side marker of current limit events: "I+[" / "I-[" or "Ig+[" / "Ig-[".
QString sideMarker(const QString& quantity, int position) {
    if (position > 200) return quantity + "-[";
    if (position > 100) return quantity + "+[";
    return {};
}

} // namespace

MessageNames::MessageNames() {
    for (const auto& [index, name] : kBuiltInEvents)
        events_[index] = QString::fromUtf16(name);
    for (const auto& [index, name] : kBuiltInFaults)
        faults_[index] = QString::fromUtf16(name);
}

void MessageNames::applyOverrides(const QHash<QString, QString>& values) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        // A key is tried as event first, then fault; keys differing only in case such as "e05" and
        // "E05" hit the same entry, and the hash's iteration order decides which wins.
        if (const int e = overrideIndex(it.key(), u'E'))
            events_[e] = it.value().left(MaxNameLength);
        else if (const int f = overrideIndex(it.key(), u'F'))
            faults_[f] = it.value().left(MaxNameLength);
    }
}

QString MessageNames::EventName(int number, int position) const {
    // Only the last two digits of the position name the module: 105 shows as "5]".
    const QString where = QString::number(position % 100) + u']';
    switch (number) {
    case Event::TemperatureLimit:
        return "Grenzwertverletzung T[" + where;
    case Event::CurrentLimit:
        // E.g. event 96 at position 205 reads "Grenzwertverletzung I-[5]", at 105 "I+[5]", and at
        // positions up to 100 just "5]".
        return "Grenzwertverletzung " + sideMarker("I", position) + where;
    case Event::GateCurrentLimit:
        return "Grenzwertverletzung " + sideMarker("Ig", position) + where;
    default:
        break;
    }
    // An entry of blanks only, e.g. an override set to spaces, counts as absent here.
    if (number >= 0 && number < TableSize && !events_[number].trimmed().isEmpty()) return events_[number];
    return "Ereignis " + QString::number(number);
}

QString MessageNames::FaultName(int number, int position) const {
    // 0 means no fault, so the text is empty.
    if (number <= 0) return {};
    // Unlike EventName, an entry of blanks is returned as it is.
    QString text = number < TableSize && !faults_[number].isEmpty() ? faults_[number]
                                                                    : "Fehler " + QString::number(number);
    // E.g. fault 13 at position 205 gives "Summenstromüberschreitung NEG.5"; position 0 adds
    // nothing.
    if (position > 0) {
        if (position >= 200)
            text += " NEG.";
        else if (position >= 100)
            text += " POS.";
        text += QString::number(position % 100);
    }
    return text;
}

} // namespace protocol
