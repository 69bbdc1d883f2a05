#pragma once
// Fixed state texts shared by every program.
#include <QString>
#include <array>

namespace htrb {

constexpr int kStatusCount = 10;
// Order states, index 0 … 9 (the STATUS column of AUFTRAEGE holds the text).
const std::array<QString, kStatusCount>& StatusTexts();
// Plant states, index 0 … 4.
const std::array<QString, 5>& PlantStateTexts();
// Temperature control modes, index 0 … 2 (values of REGELMODUS). Grids and files list them as
// "Temperatur-Diode"; the editor's choice and the evaluation header name the mode "Temperaturdiode".
enum class ControlModeWording { Listed, Chosen };
const std::array<QString, 3>& ControlModeTexts(ControlModeWording wording = ControlModeWording::Listed);

// Index of a status text, compared ignoring case; the last match wins; 0 when none matches.
int StatusIndex(const QString& text);

} // namespace htrb
