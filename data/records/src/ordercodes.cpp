/*
 * Converts order status and control mode codes to and from their enums.
 */
#include "records/ordercodes.h"

namespace htrb {

OrderStatus OrderStatusOf(int code) {
    return code >= 0 && code < kStatusCount ? static_cast<OrderStatus>(code) : OrderStatus::Created;
}

int OrderStatusCode(OrderStatus status) {
    return static_cast<int>(status);
}

// Exact comparison: 1.5 has no mode, while -0.0 equals 0 and gives Case.
std::optional<ControlMode> ControlModeOf(double code) {
    if (code == 0) return ControlMode::Case;
    if (code == 1) return ControlMode::Junction;
    if (code == 2) return ControlMode::Diode;
    return std::nullopt;
}

int ControlModeCode(ControlMode mode) {
    return static_cast<int>(mode);
}

} // namespace htrb
