/*
 * Checks MessageNames lookups of event and fault names from the built-in tables, how a position is
 * added to a name, and how overrides replace entries.
 */
#include "protocol/names.h"

#include <gtest/gtest.h>

using namespace protocol;

struct NameCase {
    int number;
    int position;
    const char* expected;
};

TEST(EventName, BuiltInTableAndLimitEvents) {
    const MessageNames names;
    // For limit events a position of 200 or more names the negative side and 100 or more the
    // positive side, using the last digit; event 64 ignores the hundreds. Unknown and negative
    // numbers fall back to "Ereignis n".
    const NameCase cases[] = {
        {96, 203, "Grenzwertverletzung I-[3]"},
        {96, 105, "Grenzwertverletzung I+[5]"},
        {96, 200, "Grenzwertverletzung I+[0]"},
        {96, 7, "Grenzwertverletzung 7]"},
        {128, 209, "Grenzwertverletzung Ig-[9]"},
        {128, 101, "Grenzwertverletzung Ig+[1]"},
        {64, 4, "Grenzwertverletzung T[4]"},
        {64, 204, "Grenzwertverletzung T[4]"},
        {10, 0, "Ereignis 10"},
        {0, 0, "Ereignis 0"},
        {1, 0, "Versuchsstart"},
        {7, 3, "Speicherzyklus"},
        {17, 0, "Kondensator "},
        {13, 0, "SummenStrom überschritten"},
        {41, 0, "Ereignis 41"},
        {-3, 0, "Ereignis -3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names.EventName(c.number, c.position), QString::fromUtf8(c.expected))
            << c.number << "/" << c.position;
}

TEST(FaultName, BuiltInTableWithPositionSuffix) {
    const MessageNames names;
    // Positions of 200 or more add " NEG.n" and 100 or more add " POS.n"; fault 0 or a negative
    // number gives an empty name, and an unknown fault falls back to "Fehler n" and keeps the
    // suffix.
    const NameCase cases[] = {
        {2, 203, "Haube offen NEG.3"},
        {2, 107, "Haube offen POS.7"},
        {10, 5, "Temperaturbereich5"},
        {45, 0, "Fehler 45"},
        {8, 0, "Fehler 8"},
        {0, 203, ""},
        {-1, 5, ""},
        {5, 0, "Datensatz nicht vorhanden"},
        {14, 0, "Spannung zu groß"},
        {3, 100, "CANBus  POS.0"},
        {41, 201, "Fehler 41 NEG.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names.FaultName(c.number, c.position), QString::fromUtf8(c.expected))
            << c.number << "/" << c.position;
}

TEST(MessageNames, OverridesReplaceEntriesCutToFortyCharacters) {
    MessageNames names;
    const QString longName(50, u'x');
    // Keys are "E" or "F" with two digits; a blank-only name counts as none, and a name longer
    // than 40 characters is cut to 40.
    names.applyOverrides({{"E07", "Zyklus"},
                          {"E10", "   "},
                          {"E22", "Neu"},
                          {"F02", "Deckel offen"},
                          {"F40", longName},
                          {"F41", "ignored"},
                          {"X01", "ignored"}});
    EXPECT_EQ(names.EventName(7, 0), "Zyklus");
    EXPECT_EQ(names.EventName(10, 0), "Ereignis 10"); // blanks only count as no name
    EXPECT_EQ(names.EventName(22, 0), "Neu");
    EXPECT_EQ(names.FaultName(2, 203), "Deckel offen NEG.3");
    EXPECT_EQ(names.FaultName(40, 0), QString(40, u'x'));
    // Neither the F41 nor the X01 entry takes effect; fault 41 keeps its fallback name.
    EXPECT_EQ(names.FaultName(41, 0), "Fehler 41");
}
