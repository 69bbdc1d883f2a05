/*
 * Table tests for FormatNumber on the editor's display patterns and for the text
 * ControlModeDisplay shows for control modes. The expected texts use a decimal comma as
 * qz::formats() supplies it.
 */
#include "burndesk/displayformat.h"

#include <gtest/gtest.h>

using namespace htrb::desk;

// "-5" with ",0 h;-,0 h" gives "-5 h": the minus comes from the number itself, since only the
// first section is read. 1000 shows no grouping, and 0.1234 rounds to three decimals.
TEST(FormatNumber, PatternsOfTheEditor) {
    const struct {
        const char* pattern;
        double value;
        const char* text;
    } cases[] = {
        {",0 h;-,0 h", 1000, "1000 h"},
        {",0 h;-,0 h", -5, "-5 h"},
        {",0.00 h;-,0.00 h", 12.5, "12,50 h"},
        {",0.0 mA", 3, "3,0 mA"},
        {"0.00 V", 2.5, "2,50 V"},
        {",0", 0, "0"},
        {",0.000 K/W", 0.1234, "0,123 K/W"},
        {",0.0 K/V²", 1.25, "1,3 K/V²"},
        {",0 min;-,0 min", 30, "30 min"},
        {",0.0 Ks/mA", 0, "0,0 Ks/mA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.pattern, c.value), QString(c.text)) << c.pattern;
}

// The code 7 names no mode and is shown as it stands; null and "abc" are not numbers and give
// empty text.
TEST(ControlModeDisplay, ModesByNameOthersAsTheyAre) {
    const struct {
        QVariant value;
        const char* text;
    } cases[] = {{0, "Gehäuse-Temperatur"}, {1, "Chip-Temperatur"},
                 {2, "Temperatur-Diode"},   {7, "7"},
                 {QVariant(), ""},          {"abc", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ControlModeDisplay(c.value), QString(c.text)) << c.text;
}
