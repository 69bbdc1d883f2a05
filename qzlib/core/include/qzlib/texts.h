/*
 * Declares the support library's built-in messages as constant ResString entries. Each entry pairs
 * a number with its built-in German text, so a language file can replace the text by that number.
 * The numbers here run from 64001 to 64010 without gaps, and a new entry needs a number that no
 * other entry uses.
 */
#pragma once
// Localisable built-in texts of the support library (identifiers for language files).
#include "qzlib/lang.h"

namespace qz {
inline constexpr ResString rsFehlerInProgrammname{64001, "Fehler in Programmname"};
inline constexpr ResString rsFehlerApphandle{64002, "Fehler Apphandle"};
inline constexpr ResString rsLaeuftBereits{64003, " läuft bereits auf diesem Rechner"};
inline constexpr ResString rsStartpfadDesktop{64004, "Startpfad (Desktop) nicht erlaubt"};
inline constexpr ResString rsFehlerConfigpath{64005, "Fehler Configpath"};
inline constexpr ResString rsIniNichtGefunden{64006, "INI-File nicht gefunden. Programm wird beendet."};
inline constexpr ResString rsFehlerInIniFile{64007, "Fehler in IniFile"};
inline constexpr ResString rsVerzeichnisNichtErstellt{64008, "Fehler Verzeichnis kann nicht erstellt werden"};
inline constexpr ResString rsFehlerPathInit{64009, "Fehler PathInit"};
inline constexpr ResString rsFehlerParamcount{64010, "Fehler Paramcount"};
} // namespace qz
