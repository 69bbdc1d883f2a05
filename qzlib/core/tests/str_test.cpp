/*
 * Checks the text helpers of str.h and the CP1252 conversion. Several helpers read the
 * process-wide formats() (list separator, decimal separator, localized booleans), which each test
 * sets before use; the boolean test puts localizedBoolean back to true at its end. Field indices
 * are 1-based, and out-of-range or non-numeric input gives an empty text, zero or an invalid date
 * instead of an error, except ParseFloat, which throws ConvertError.
 */
#include <qzlib/cp1252.h>
#include <qzlib/str.h>

#include <cmath>
#include <gtest/gtest.h>

using namespace qz;

TEST(Str, TrueWordsAndBoolWords) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {{"  ok ", true}, {"-1", true}, {"I.O.", true},  {"JA", true},     {"Aktiv", true},
                 {"2", false},    {"", false},  {"nein", false}, {"N.I.O.", false}};
    // Blanks around a word are ignored; "-1", "I.O.", "JA" and "Aktiv" count as true, "2", empty
    // and "N.I.O." do not.
    for (const Case& c : cases)
        EXPECT_EQ(IsTrueWord(c.text), c.expected) << c.text;

    formats().localizedBoolean = true;
    EXPECT_EQ(BoolWord(false), "nein");
    formats().localizedBoolean = false;
    EXPECT_EQ(BoolWord(true), "true");
    formats().localizedBoolean = true;
}

TEST(Str, FieldsAndPadding) {
    formats().listSeparator = u';';
    // Fields are counted from 1; asking for the fourth of three gives an empty text.
    EXPECT_EQ(FieldOf("a;b;c", 2), "b");
    EXPECT_EQ(FieldOf("a;b;c", 4), "");
    // Leading blanks and trailing text after the digits are ignored (" 42 mA" gives 42), a field
    // without digits gives 0.
    EXPECT_EQ(IntFieldOf("1; 42 mA;x", 2), 42);
    EXPECT_EQ(IntFieldOf("1;x;3", 2), 0);
    EXPECT_EQ(IntFieldOfComma("7,-3,zz", 2), -3);
    EXPECT_EQ(IntFieldOfComma("7,-3,zz", 3), 0);
    EXPECT_EQ(FieldOfChar(u'|', 3, "a|b|c"), "c");
    EXPECT_EQ(ZeroPad(7, 3), "007");
    // A number wider than the width is cut, not widened: 1234 at width 3 gives "123".
    EXPECT_EQ(ZeroPad(1234, 3), "123");
    EXPECT_EQ(PadRight("LOG", 10), "LOG       ");
    EXPECT_EQ(PadRight("ABCDEFGHIJKL", 10), "ABCDEFGHIJ");
    // Bit 0 comes first: 0x0021 has bits 0 and 5 set, so positions 1 and 6 of the text are 1.
    EXPECT_EQ(BitString16(0x0021), "1000010000000000");
    EXPECT_EQ(JoinQuotedCsv({"a", "b c"}), "\"a\",\"b c\"");
    EXPECT_EQ(JoinQuotedCsv({}), "");
}

TEST(Str, SplitCsvPlainAndQuoted) {
    struct Case {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"a,b,,c", {"a", "b", "", "c"}},
        {"a,b,", {"a", "b"}},
        {"  ", {}},
        {"single", {"single"}},
        {"\"a\", \"b,c\" ,\"d\"", {"a", "b,c", "d"}},
        {"x\",\"y", {"x", "y"}},
        {"Müller,Schmidt", {"Müller", "Schmidt"}},
    };
    // An empty field between separators is kept but a trailing one is dropped, blank-only text
    // gives no field, and quotes are removed while protecting the commas inside them.
    for (const Case& c : cases)
        EXPECT_EQ(SplitCsv(c.text), c.lines) << c.text;
}

TEST(Str, NumbersWithTheProcessDecimalSeparator) {
    formats().decimalSeparator = u',';
    EXPECT_EQ(FormatFixed(2, 3.14159), "3,14");
    EXPECT_EQ(FormatFixed(0, 2.0), "2");
    // A trailing unit such as " V" is ignored, and both '.' and ',' are taken as the decimal
    // point.
    EXPECT_DOUBLE_EQ(ParseFloat("12 V"), 12.0);
    EXPECT_DOUBLE_EQ(ParseFloat("-0.5"), -0.5);
    EXPECT_DOUBLE_EQ(ParseFloat("3,25"), 3.25);
    EXPECT_DOUBLE_EQ(ParseFloat(""), 0.0);
    // Never a value no field can hold: the configuration reads give their default instead.
    EXPECT_THROW(ParseFloat("INF"), ConvertError);
    EXPECT_THROW(ParseFloat("nan"), ConvertError);
    // 400 nines overflow a double and throw like INF and nan; "1.234,5" throws because it mixes
    // both separators.
    EXPECT_THROW(ParseFloat(QString(400, u'9')), ConvertError);
    EXPECT_THROW(ParseFloat("1.234,5"), ConvertError);
    EXPECT_THROW(ParseFloat("V"), ConvertError);
    double v = 0;
    EXPECT_FALSE(TryParseFloat("1-2", v));
    EXPECT_TRUE(IsNumericText(" -1,5 "));
    EXPECT_FALSE(IsNumericText("12a"));
    EXPECT_FALSE(IsNumericText(" "));
}

TEST(Str, DatesAndTimes) {
    struct Case {
        const char* text;
        QDate expected;
    } cases[] = {{"240131", QDate(2024, 1, 31)},
                 {"20240131", QDate(2024, 1, 31)},
                 {"20240231", NoDate()},
                 {"", NoDate()},
                 {"0", NoDate()},
                 {"000000", NoDate()},
                 {"00000000", NoDate()},
                 {"24013x", NoDate()},
                 {"2401311", NoDate()}};
    // Six digits are read as yyMMdd with 24 meaning 2024, eight as yyyyMMdd; an impossible day,
    // zeros, a non-digit or seven digits give NoDate().
    for (const Case& c : cases)
        EXPECT_EQ(DateFromYmd(c.text), c.expected) << c.text;
    EXPECT_EQ(TimeFromHms("235959"), QTime(23, 59, 59));
    // An invalid or empty time gives midnight rather than an invalid QTime.
    EXPECT_EQ(TimeFromHms("246000"), QTime(0, 0));
    EXPECT_EQ(TimeFromHms(""), QTime(0, 0));
    const QDateTime t(QDate(2024, 1, 31), QTime(14, 3, 7, 45));
    EXPECT_EQ(DateTimeStamp(t), "240131140307");
    EXPECT_EQ(TimeOfDayText(t), "14:03:07:045");
}

TEST(Str, MakeIdentAndReplace) {
    struct Case {
        const char* text;
        const char* ident;
    } cases[] = {{"Strang \"Süd\"-2", "STRANG_SUED_2"},
                 {"burnline", "BURNLINE"},
                 {"Größe <b>fett</b> Öl", "GROESSEFETTOEL"},
                 {"é.x_1", "X_1"}};
    for (const Case& c : cases)
        EXPECT_EQ(MakeIdent(QString::fromUtf8(c.text)), c.ident) << c.text;
    // The search is case-blind: both <BR> and <br> are replaced.
    EXPECT_EQ(ReplaceAllText("a<BR>b<br>c", "<br>", "\n"), "a\nb\nc");
}

TEST(Str, TextChecksumIgnoresCaseAndBlanksButNotOrder) {
    // Case and surrounding blanks do not change the checksum, the order of the characters does.
    EXPECT_EQ(TextChecksum(" geheim "), TextChecksum("GEHEIM"));
    EXPECT_NE(TextChecksum("AB"), TextChecksum("BA"));
    EXPECT_NE(TextChecksum("A"), TextChecksum("B"));
}

TEST(Cp1252, RoundTripOfTheSystemsCharacters) {
    const QString text = QString::fromUtf8("Größe µA € ‰ Ü");
    const QByteArray bytes = toCp1252(text);
    // Each character becomes one byte; counting from 0, the € is at index 9 and maps to 0x80.
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(9)), 0x80);
    EXPECT_EQ(fromCp1252(bytes), text);
    // A character outside CP1252 becomes '?'.
    EXPECT_EQ(toCp1252(QString::fromUtf8("漢")), "?");
}
