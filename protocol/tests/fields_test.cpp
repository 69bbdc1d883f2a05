/*
 * Table tests for the field readers: integer parsing, date and time parsing, field numbering in
 * FieldList, and the Windows-1252 text conversion.
 */
#include "protocol/fields.h"

#include <gtest/gtest.h>

using namespace protocol;

struct IntCase {
    const char* field;
    int expected;
};

TEST(IntField, ReadsTheLeadingNumberRun) {
    // Leading whitespace is skipped and one sign is allowed; a run of digits is read up to a
    // letter or blank, but a '.' or '-' right after the digits, a doubled sign or a value beyond
    // int gives 0.
    const IntCase cases[] = {
        {"1234", 1234},
        {" 42 ", 42},
        {"-17", -17},
        {"+5", 5},
        {"12abc", 12},
        {"12.5", 0},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"1-2", 0},
        {"007", 7},
        {"99999999999", 0},
        {"2147483647", 2147483647},
        {"3 4", 3},
        {"+-5", 0},
        {"\t8\r\n", 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntField(c.field), c.expected) << '"' << c.field << '"';
}

struct DateCase {
    const char* field;
    QDateTime expected;
};

TEST(DateTimeField, ReadsTwelveAndFourteenDigitsWithNoDateForMissingDates) {
    const QDateTime none(NoDate(), QTime(0, 0));
    // Twelve digits carry a two-digit year taken as 20xx; zero, short or empty stamps give NoDate
    // at midnight. An impossible date keeps the time and an impossible time keeps the date at
    // midnight.
    const DateCase cases[] = {
        {"240131123456", QDateTime(QDate(2024, 1, 31), QTime(12, 34, 56))},
        {"20240131123456", QDateTime(QDate(2024, 1, 31), QTime(12, 34, 56))},
        {"19991231235959", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))},
        {"00000000000000", none},
        {"000000000000", none},
        {"0", none},
        {"", none},
        {"20240231101010", QDateTime(NoDate(), QTime(10, 10, 10))},   // 31 February
        {"240131250000", QDateTime(QDate(2024, 1, 31), QTime(0, 0))}, // hour 25
        {"2401120000", QDateTime(NoDate(), QTime(12, 0, 0))},         // ten digits: date "2401"
        {"24x131120000", QDateTime(NoDate(), QTime(12, 0, 0))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeField(c.field), c.expected) << '"' << c.field << '"';
}

TEST(FieldList, NumbersFieldsFromOneAndMissingFieldsAreEmpty) {
    // Fields count from 1; field 0 and any number past the end read as empty, and their integer is
    // 0.
    const FieldList f("7,,abc,-3");
    EXPECT_EQ(f.count(), 4);
    EXPECT_EQ(f.integer(1), 7);
    EXPECT_TRUE(f.at(2).isEmpty());
    EXPECT_EQ(f.text(3), "abc");
    EXPECT_EQ(f.integer(4), -3);
    EXPECT_TRUE(f.at(5).isEmpty());
    EXPECT_TRUE(f.at(0).isEmpty());
    EXPECT_EQ(f.integer(99), 0);
}

TEST(Cp1252, TextFieldsKeepTheirCodePage) {
    // The literal is split because a hex escape would otherwise take the following "e" as another
    // hex digit.
    const QByteArray bytes("Gr\xF6\xDF"
                           "e \x80\x84");
    const QString text = TextField(bytes);
    EXPECT_EQ(text, QString::fromUtf8("Größe €„"));
    EXPECT_EQ(ToCp1252(text), bytes);
    // A character the code page cannot hold is written as '?'.
    EXPECT_EQ(ToCp1252(QString::fromUtf8("Ω")), "?");
}
