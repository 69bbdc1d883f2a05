/*
 * Maps raw plant state codes to PlantState and log kinds to their one-character line prefixes.
 */
#include "protocol/vocabulary.h"

namespace protocol {

PlantState PlantStateOf(int raw) {
    // Negative codes and codes from kPlantStates upward fall back to Standby.
    return raw >= 0 && raw < kPlantStates ? PlantState(raw) : PlantState::Standby;
}

QString LogPrefix(LogKind kind) {
    switch (kind) {
    case LogKind::Plain:
        return QStringLiteral(" ");
    case LogKind::SocketError:
    // Socket errors and schedule entries share the prefix "S".
    case LogKind::Schedule:
        return QStringLiteral("S");
    case LogKind::Received:
        return QStringLiteral("I");
    case LogKind::Sent:
        return QStringLiteral("O");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

} // namespace protocol
