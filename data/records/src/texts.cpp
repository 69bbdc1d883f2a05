/*
 * Holds the German display texts for order states, plant states and control modes. Each set is a
 * function-local static built on first use, and the file maps codes and enum values to those texts
 * and back.
 */
#include "records/texts.h"

namespace htrb {

const std::array<QString, kStatusCount>& StatusTexts() {
    // Indexed by status code, so this order must follow the OrderStatus codes, which StatusText
    // and OrderStatusOfText both rely on.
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

const QString& StatusText(OrderStatus status) {
    return StatusTexts()[OrderStatusCode(status)];
}

// Compares against every text ignoring case and keeps the last match. A text that matches none,
// the empty one included, reads as Created.
OrderStatus OrderStatusOfText(const QString& text) {
    OrderStatus found = OrderStatus::Created;
    for (int code = 0; code < kStatusCount; ++code)
        if (StatusTexts()[code].compare(text, Qt::CaseInsensitive) == 0) found = OrderStatusOf(code);
    return found;
}

const std::array<QString, kControlModeCount>& ControlModeTexts(ControlModeWording wording) {
    struct Mode {
        const char* listed;
        const char* chosen;
    };
    // One row per control mode in code order; the listed and chosen wordings differ only for the
    // diode.
    static constexpr Mode kModes[] = {{"Gehäuse-Temperatur", "Gehäuse-Temperatur"},
                                      {"Chip-Temperatur", "Chip-Temperatur"},
                                      {"Temperatur-Diode", "Temperaturdiode"}};
    auto build = [](auto pick) {
        std::array<QString, kControlModeCount> texts;
        for (size_t i = 0; i < texts.size(); ++i)
            texts[i] = QString::fromUtf8(pick(kModes[i]));
        return texts;
    };
    static const std::array<QString, kControlModeCount> listed =
        build([](const Mode& m) { return m.listed; });
    static const std::array<QString, kControlModeCount> chosen =
        build([](const Mode& m) { return m.chosen; });
    // Any wording other than Listed returns the chosen texts.
    return wording == ControlModeWording::Listed ? listed : chosen;
}

const QString& ControlModeText(ControlMode mode, ControlModeWording wording) {
    // Indexes by the mode's code, so each kModes row must sit at its mode's code.
    return ControlModeTexts(wording)[ControlModeCode(mode)];
}

} // namespace htrb
