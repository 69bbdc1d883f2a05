#include "records/texts.h"

namespace htrb {

const std::array<QString, kStatusCount>& StatusTexts() {
    static const std::array<QString, kStatusCount> texts{
        QStringLiteral("Angelegt"),
        QStringLiteral("Freigegeben"),
        QStringLiteral("Vorlauf aktiv"),
        QStringLiteral("Versuch aktiv"),
        QStringLiteral("Nachlauf (Abschaltkrit.)"),
        QStringLiteral("Versuch gestoppt Anlage"),
        QStringLiteral("Versuch gestoppt PC-User"),
        QStringLiteral("Versuch unterbrochen"),
        QStringLiteral("Versuch gestoppt Fehler"),
        QStringLiteral("Versuch beendet"),
    };
    return texts;
}

const std::array<QString, 5>& PlantStateTexts() {
    static const std::array<QString, 5> texts{QStringLiteral("Standby"), QStringLiteral("in Betrieb"),
                                              QStringLiteral("Unterbrechung"), QStringLiteral("Störung"),
                                              QStringLiteral("HV-Modus")};
    return texts;
}

const std::array<QString, 3>& ControlModeTexts() {
    static const std::array<QString, 3> texts{QStringLiteral("Gehäuse-Temperatur"),
                                              QStringLiteral("Chip-Temperatur"),
                                              QStringLiteral("Temperatur-Diode")};
    return texts;
}

int StatusIndex(const QString& text) {
    int index = 0;
    for (int i = 0; i < kStatusCount; ++i)
        if (StatusTexts()[i].compare(text, Qt::CaseInsensitive) == 0) index = i;
    return index;
}

} // namespace htrb
