#pragma once
// Strand descriptor and module type.
#include <QString>
#include <cstdint>

namespace htrb {

constexpr int kMaxStrands = 3;
constexpr int kModuleNameLength = 40;

struct TStrangdef {
    QString Name;  // display name
    QString Ident; // identifier form of Name: configuration section and burnline's argument
    bool Started = false;
    bool Active = false;

    bool operator==(const TStrangdef&) const = default;
};

struct TModuldef {
    QString Name; // at most kModuleNameLength characters
    int32_t KontaktePlus = 1;
    int32_t KontakteMinus = 1;

    bool operator==(const TModuldef&) const = default;
};

} // namespace htrb
