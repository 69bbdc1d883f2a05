/*
 * Tests that LoadSharedLists fills the shared lists from the site's configuration. With no
 * configuration it takes the defaults and writes them back into the INI; with a configuration it
 * takes the strands, operators, module types and rest temperature from it.
 */
#include "data/shared.h"
#include "testenv.h"

#include <qzlib/ini.h>

using namespace htrb;
using namespace htrbtest;

TEST(SharedLists, DefaultsAreReadAndWrittenBack) {
    // With no INI text, DataSite writes no configuration, so every list the loader returns comes
    // from its defaults.
    DataSite env;
    ASSERT_TRUE(LoadSharedLists());
    const SharedLists& s = Shared();
    EXPECT_EQ(s.RestTemperature, 30);
    EXPECT_EQ(s.Operators, QStringList({"BE1", "BE2"}));
    ASSERT_EQ(s.ModuleTypes.size(), 7u);
    EXPECT_EQ(s.ModuleTypes[0].Name, "Bauform 1");
    EXPECT_EQ(s.AnzahlStraenge, 3);
    // The display name keeps its spaces, while Ident drops them and is upper case: " falscher
    // Strang " gives "FALSCHERSTRANG".
    EXPECT_EQ(s.Strands[2].Name, " falscher Strang ");
    EXPECT_EQ(s.Strands[2].Ident, "FALSCHERSTRANG");
    EXPECT_TRUE(s.Strands[2].Active);
    // The written-back INI must hold the defaults just read, each under its key.
    const QByteArray ini = env.ini();
    for (const char* line : {"Ruhetemp=30", "AnzahlStraenge=3", "[MODULTYPEN]", "KontaktePlus=1"})
        EXPECT_TRUE(ini.contains(line)) << line;
}

TEST(SharedLists, StrandsModuleTypesAndOperatorsFromTheConfiguration) {
    DataSite env("[PROGRAMM]\r\nAnzahlStraenge=2\r\nStrang1=Strang 1\r\nStrang2=Strang "
                 "2\r\nUser=\"xy\",\"ab\",\"cd\"\r\n"
                 "Ruhetemp=25\r\n[STRANG2]\r\nAktiv=false\r\n"
                 "[MODULTYPEN]\r\nTypen=\"  Gehaeuse B  \",\"Gehaeuse A\"\r\n"
                 "[MODUL.GEHAEUSE B]\r\nKontaktePlus=2\r\nKontakteMinus=3\r\n");
    ASSERT_TRUE(LoadSharedLists());
    const SharedLists& s = Shared();
    EXPECT_EQ(s.RestTemperature, 25);
    EXPECT_EQ(s.Operators, QStringList({"xy", "ab", "cd"}));
    ASSERT_EQ(s.ModuleTypes.size(), 2u);
    // The type is found by its trimmed name, although "Typen" lists it with spaces around it; its
    // values come from the upper-case section [MODUL.GEHAEUSE B].
    const TModuldef* b = FindModuleType("Gehaeuse B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->KontaktePlus, 2);
    EXPECT_EQ(b->KontakteMinus, 3);
    // Gehaeuse A has no [MODUL.…] section, so it keeps the TModuldef default of one contact.
    EXPECT_EQ(FindModuleType("Gehaeuse A")->KontaktePlus, 1);
    // Strand 1 has no [STRANG1] section and reads as active, and [STRANG2] Aktiv=false makes
    // strand 2 inactive. The third slot lies beyond AnzahlStraenge=2 and stays a default
    // TStrangdef.
    EXPECT_EQ(s.Strands[0], (TStrangdef{"Strang 1", "STRANG1", false, true}));
    EXPECT_EQ(s.Strands[1], (TStrangdef{"Strang 2", "STRANG2", false, false}));
    EXPECT_EQ(s.Strands[2], TStrangdef{});
}
