#pragma once
// Fixed state texts shared by every program.
#include "records/ordercodes.h"
#include <QString>
#include <array>

namespace htrb {

// Order state texts in code order (the STATUS column of AUFTRAEGE holds the text).
const std::array<QString, kStatusCount>& StatusTexts();
const QString& StatusText(OrderStatus status);
// The state of a status text, compared ignoring case; the last match wins; "Angelegt" when none
// matches.
OrderStatus OrderStatusOfText(const QString& text);
// Plant states, index 0 … 4.
const std::array<QString, 5>& PlantStateTexts();
// Temperature control mode texts in code order. Grids and files list them as "Temperatur-Diode";
// the editor's choice and the evaluation header name the mode "Temperaturdiode".
enum class ControlModeWording { Listed, Chosen };
const std::array<QString, kControlModeCount>&
ControlModeTexts(ControlModeWording wording = ControlModeWording::Listed);
const QString& ControlModeText(ControlMode mode, ControlModeWording wording = ControlModeWording::Listed);

} // namespace htrb
