/*
 * Reads operators, module types and strands from the INI file into one process-wide set of lists.
 * LoadSharedLists empties and refills that set in a fixed order. Module types are sorted and found
 * case-insensitively, and the strands depend on the strand count read just before them.
 */
#include "data/shared.h"

#include <qzlib/ini.h>
#include <qzlib/msg.h>
#include <qzlib/str.h>

#include <algorithm>
#include <exception>

namespace htrb {

// Fallbacks in the quoted, comma-separated form SplitCsv parses, used when the INI lacks the key.
const char* const kDefaultOperators = "\"BE1\",\"BE2\"";
const char* const kDefaultModuleTypes =
    "\"Bauform 1\",\"Bauform 2\",\"Bauform 3\",\"Bauform 4\",\"Bauform 5\",\"Bauform 6\",\"Bauform 7\"";

SharedLists& Shared() {
    static SharedLists lists;
    return lists;
}

namespace {

// Sorts case-insensitively, e.g. bauform 2 before Bauform 3; the entries are trimmed only later,
// by the caller.
QStringList sortedEntries(const QString& text) {
    QStringList entries = qz::SplitCsv(text);
    std::sort(entries.begin(), entries.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return entries;
}

void loadModuleTypes(SharedLists& s) {
    for (const QString& entry :
         sortedEntries(qz::IniReadString("Modultypen", "Typen", kDefaultModuleTypes))) {
        TModuldef m;
        // The name is cut to kModuleNameLength before it forms the Modul.<name> section, so the
        // contact counts are looked up under the shortened name; missing counts default to 1.
        m.Name = entry.trimmed().left(kModuleNameLength);
        m.KontaktePlus = qz::IniReadInteger("Modul." + m.Name, "KontaktePlus", 1);
        m.KontakteMinus = qz::IniReadInteger("Modul." + m.Name, "KontakteMinus", 1);
        s.ModuleTypes.push_back(m);
    }
}

// Every one of the kMaxStrands slots is reset. Only the first AnzahlStraenge slots get a name,
// ident and active flag, and a count above kMaxStrands fills only kMaxStrands.
void loadStrands(SharedLists& s) {
    for (int i = 1; i <= kMaxStrands; ++i) {
        TStrangdef& d = s.Strands[i - 1];
        d = {};
        if (i <= s.AnzahlStraenge) {
            // A missing StrangN key gives the placeholder name, whose ident then names the section
            // for the Aktiv flag, which defaults to true.
            d.Name = qz::IniReadString("Programm", "Strang" + QString::number(i), " falscher Strang ");
            d.Ident = qz::MakeIdent(d.Name);
            d.Active = qz::IniReadBool(d.Ident, "Aktiv", true);
        }
    }
}

} // namespace

// Resets all lists first so a reload does not append to old entries; the strand count must be read
// before loadStrands uses it.
bool LoadSharedLists(const std::function<void()>& loadEventNames) {
    SharedLists& s = Shared();
    s = SharedLists{};
    // Stays 0 until it is read, so a failure before that point leaves no strands counted.
    s.AnzahlStraenge = 0;
    try {
        s.RestTemperature = qz::IniReadInteger("Programm", "Ruhetemp", 30);
        if (loadEventNames) loadEventNames();
        s.Operators = qz::SplitCsv(qz::IniReadString("PROGRAMM", "User", kDefaultOperators));
        loadModuleTypes(s);
        s.AnzahlStraenge = qz::IniReadInteger("Programm", "AnzahlStraenge", 3);
        loadStrands(s);
        return true;
    } catch (const std::exception&) {
        // The lists keep whatever was read before the exception; the user sees a message and the
        // caller gets false.
        qz::ShowError("Fehler beim Lesen der INI-Datei", 0, true);
        return false;
    }
}

// Returns the first case-insensitive match as a pointer into the shared list, valid until
// LoadSharedLists replaces the lists; null if no type has that name.
const TModuldef* FindModuleType(const QString& name) {
    for (const TModuldef& m : Shared().ModuleTypes)
        if (m.Name.compare(name, Qt::CaseInsensitive) == 0) return &m;
    return nullptr;
}

} // namespace htrb
