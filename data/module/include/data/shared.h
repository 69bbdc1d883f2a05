#pragma once
// Process-wide lists every program loads from the configuration at start, before any window.
#include "records/strangdef.h"
#include "records/texts.h"
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace htrb {

struct SharedLists {
    QStringList Operators;
    std::vector<TModuldef> ModuleTypes; // sorted by name
    int32_t AnzahlStraenge = 3;
    std::array<TStrangdef, kMaxStrands> Strands; // index 0 = strand 1
    int32_t RestTemperature = 30;
};
SharedLists& Shared();

// Neutral site data: two operator short names and seven housing names.
extern const char* const kDefaultOperators;
extern const char* const kDefaultModuleTypes;

// Reads the lists in their fixed order. `loadEventNames` is the event and fault name start-up of
// the telegram codec (step 2), when the program has one. On a failure: "Fehler beim Lesen der
// INI-Datei" (kept); lists read before stay, later ones stay empty; returns false.
bool LoadSharedLists(const std::function<void()>& loadEventNames = {});

// The module type of that name (case-insensitive), or null.
const TModuldef* FindModuleType(const QString& name);

} // namespace htrb
