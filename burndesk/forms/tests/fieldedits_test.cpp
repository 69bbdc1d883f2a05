// The detail panel's edits as an operator types into them.
#include "burndesk/fieldedits.h"

#include <qzlib/str.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace htrb::desk;

namespace {
// One typing scenario: the value set beforehand, the keys typed, and what the edit reports after
// Return and after it loses the focus.
struct Typed {
    const char* name;
    QVariant before;
    const char* typed;
    bool taken;        // valueEdited fired
    bool refused;      // refused fired (with the reason shown to the operator)
    QVariant after;    // the edit's value afterwards
    const char* shown; // the text once the edit has lost the focus
};

// The field spec shared by these tests: a milliamp field from 0 to 100 with one decimal and the
// placeholder "leer". nullable decides whether an empty entry is accepted.
TNumberEdit::Spec currentSpec(bool nullable) {
    TNumberEdit::Spec s;
    s.pattern = ",0.0 mA";
    s.ranged = true;
    s.min = 0;
    s.max = 100;
    s.nullable = nullable;
    s.nullText = "leer";
    return s;
}
} // namespace

TEST(NumberEdit, TypingTakesValidValuesAndRestoresTheRest) {
    // The expected texts depend on a comma as the decimal separator, so it is set before any entry
    // is read.
    qz::formats().decimalSeparator = u',';
    // "the same value" case emits neither signal. Every refused case keeps the old value and shows
    // it again in the field's format.
    const Typed cases[] = {
        {"decimal comma", 5.0, "12,5", true, false, 12.5, "12,5 mA"},
        {"unit typed along", 5.0, "8 mA", true, false, 8.0, "8,0 mA"},
        {"upper bound", 5.0, "100", true, false, 100.0, "100,0 mA"},
        {"the same value", 5.0, "5", false, false, 5.0, "5,0 mA"},
        {"no number", 5.0, "abc", false, true, 5.0, "5,0 mA"},
        {"not a number", 5.0, "nan", false, true, 5.0, "5,0 mA"},
        {"infinity", 5.0, "inf", false, true, 5.0, "5,0 mA"},
        {"exponent", 5.0, "1e1", false, true, 5.0, "5,0 mA"},
        {"decimal point reads as grouping", 5.0, "1.200", false, true, 5.0, "5,0 mA"},
        {"two commas", 5.0, "1,2,3", false, true, 5.0, "5,0 mA"},
        {"above the range", 5.0, "150", false, true, 5.0, "5,0 mA"},
        {"below the range", 5.0, "-1", false, true, 5.0, "5,0 mA"},
    };
    // A fresh host and edit are built for each case, so no focus or signal state carries over from
    // one case to the next.
    for (const Typed& c : cases) {
        QWidget host;
        TNumberEdit edit(currentSpec(false), &host);
        // A second widget gives the focus somewhere to go, so the edit runs its focus-out path.
        QLineEdit other(&host);
        host.show();
        QApplication::setActiveWindow(&host); // focus moves only inside the active window
        edit.setFieldValue(c.before);
        QSignalSpy taken(&edit, &TNumberEdit::valueEdited);
        QSignalSpy refused(&edit, &TNumberEdit::refused);
        edit.setFocus();
        // Ctrl+A selects the existing text, so the typed keys replace it.
        QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&edit, c.typed);
        QTest::keyClick(&edit, Qt::Key_Return);
        other.setFocus();
        // Requires exactly one emission. Zero emissions, or more than one, count as not taken.
        EXPECT_EQ(taken.count() == 1, c.taken) << c.name;
        EXPECT_EQ(refused.count() == 1, c.refused) << c.name;
        EXPECT_EQ(edit.fieldValue(), c.after) << c.name;
        EXPECT_EQ(edit.text(), c.shown) << c.name;
    }
}

// Checks the reasons shown to the operator. Each one quotes the typed text or gives the value and
// range in the field's own format.
TEST(NumberEntry, ReasonsNameTheEntryAndTheRange) {
    qz::formats().decimalSeparator = u',';
    const NumberField current = currentSpec(false);
    EXPECT_EQ(ReadNumberEntry("1e3", current).error,
              QString::fromUtf8("„1e3“ ist keine Zahl. Bitte mit Dezimalkomma eingeben, z. B. 12,5."));
    EXPECT_EQ(ReadNumberEntry("150", current).error,
              QString::fromUtf8("150,0 mA liegt außerhalb des Bereichs. Erlaubt sind Werte von 0,0 mA bis "
                                "100,0 mA."));
    // An upper limit of kNoUpperLimit gives a message that names only the lower bound ("ab").
    const NumberField open{",0.000 K/W", true, 0, kNoUpperLimit, "", false};
    EXPECT_EQ(ReadNumberEntry("-1", open).error,
              QString::fromUtf8("-1,000 K/W liegt außerhalb des Bereichs. Erlaubt sind Werte ab 0,000 K/W."));
    // The value is negative, so even with spaces and the unit around it, the entry yields an error
    // because it lies below 0.
    EXPECT_EQ(ReadNumberEntry(" -0,5 K/W ", open).error.isEmpty(), false);
    EXPECT_EQ(ReadNumberEntry(" ,5 k/w ", open).value, 0.5) << "unit in any letter case, no leading digit";
    // An empty entry on a non-nullable field asks the operator for a value.
    EXPECT_EQ(ReadNumberEntry("", current).error, "Bitte einen Wert eingeben.");
}

// After the field is cleared and Return pressed, a nullable field takes a null and emits once. A
// non-nullable field emits nothing and keeps 3.0. The placeholder shows in both cases.
TEST(NumberEdit, EmptyEntryIsNullOnlyWhereTheFieldAllowsIt) {
    for (bool nullable : {true, false}) {
        QWidget host;
        TNumberEdit edit(currentSpec(nullable), &host);
        host.show();
        edit.setFieldValue(3.0);
        QSignalSpy taken(&edit, &TNumberEdit::valueEdited);
        edit.setFocus();
        edit.clear();
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(taken.count(), nullable ? 1 : 0);
        EXPECT_EQ(edit.fieldValue().isNull(), nullable);
        EXPECT_EQ(edit.placeholderText(), "leer");
    }
}

// The validator drops the space, '.' and '/', and keeps letters including ß and Ü, digits, '-' and
// '#'. Example: typing "A1 ß-x.y/Ü#2" leaves "A1ß-xyÜ#2".
TEST(DeviceNameEdit, DiscardsCharactersANameDoesNotTake) {
    QLineEdit edit;
    TDeviceNameValidator validator;
    edit.setValidator(&validator);
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, QString::fromUtf8("A1 ß-x.y/Ü#2"));
    EXPECT_EQ(edit.text(), QString::fromUtf8("A1ß-xyÜ#2"));
}
