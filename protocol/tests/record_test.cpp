/*
 * Tests record answers: the lenient decoding into RecordAnswer, the conversion into a measurement
 * row for a given order, the strict decoding that refuses incomplete bodies and names the reason,
 * and the round trip through EncodeRecordAnswer.
 */
#include "protocol/fields.h"
#include "protocol/record.h"

#include <gtest/gtest.h>
#include <records/datetime.h>
#include <set>

using namespace protocol;

namespace {

// A record answer body whose field n holds base + n, except the named fields.
QByteArray recordBody(const std::map<int, QByteArray>& fields, int base = 0) {
    // Produces only the comma-joined body, without letter or terminator, with exactly
    // kRecordFieldCount fields.
    QByteArray body;
    for (int n = 1; n <= kRecordFieldCount; ++n) {
        if (n > 1) body.append(',');
        const auto it = fields.find(n);
        body.append(it != fields.end() ? it->second : QByteArray::number(base + n));
    }
    return body;
}

// Only the key and the total hours are set, the only order members these tests depend on.
htrb::TAuftragskopf order(int key, int totalHours) {
    htrb::TAuftragskopf o;
    o.AUFTRAGKEY = key;
    o.DAUER_GESAMT_STD = totalHours;
    return o;
}

} // namespace

TEST(RecordAnswer, FieldsLandInTheirRecordFieldsWithTheirDivisors) {
    // Field 5 holds 36000 remaining seconds, which is 10 h, so an order of 1000 h gives ZEIT_STD
    // 990. Field 115 keeps its default of 115.
    const RecordAnswer a = DecodeRecordAnswer(recordBody(
        {{2, "20240131123456"}, {3, "96"}, {4, "203"}, {5, "36000"}, {114, "1"}, {143, "Versuch aktiv"}}));
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(a.time, QDateTime(QDate(2024, 1, 31), QTime(12, 34, 56)));
    const htrb::TMessdaten r = ToMessdaten(a, order(5, 1000), MessageNames());
    EXPECT_EQ(r.AUFTRAGKEY, 5);
    EXPECT_EQ(r.SATZNR, 1);
    EXPECT_EQ(htrb::NumberToDateTime(r.ZEITPUNKT), a.time);
    EXPECT_EQ(r.EREIGNIS, "Grenzwertverletzung I-[3]");
    EXPECT_DOUBLE_EQ(r.ZEIT_STD, 990);
    struct Case {
        const char* name;
        double value, expected;
    };
    // The expected values show each divisor: TC_01 comes from field 6 over 10 and I_DRM_01 from
    // field 15 over 1000. TCSoll, ITrend_pos and ITrend_neg interleave in triples from field 116,
    // so TCSoll_02 is field 119.
    const Case cases[] = {
        {"TC_01", r.TC[0], 0.6},
        {"TC_09", r.TC[8], 1.4},
        {"I_DRM_01", r.I_DRM[0], 0.015},
        {"I_DRM_09", r.I_DRM[8], 0.023},
        {"I_RRM_01", r.I_RRM[0], 0.024},
        {"I_RRM_09", r.I_RRM[8], 0.032},
        {"I_Mon_Pos", r.I_Mon_Pos, 0.033},
        {"I_Mon_Neg", r.I_Mon_Neg, 0.034},
        {"U_Mon_Pos", r.U_Mon_Pos, 3.5},
        {"U_Mon_Neg", r.U_Mon_Neg, 3.6},
        {"U_DRM", r.U_DRM, 3.7},
        {"U_RRM", r.U_RRM, 3.8},
        {"I_DRM_SUM", r.I_DRM_SUM, 0.039},
        {"I_RRM_SUM", r.I_RRM_SUM, 0.040},
        {"Ig_pos_01", r.Ig_pos[0], 0.41},
        {"Ig_pos_09", r.Ig_pos[8], 0.49},
        {"Ig_neg_01", r.Ig_neg[0], 0.50},
        {"ug_pos_01", r.ug_pos[0], 0.59},
        {"ug_neg_09", r.ug_neg[8], 0.76},
        {"Tj_pos_01", r.Tj_pos[0], 7.7},
        {"Tj_neg_01", r.Tj_neg[0], 8.6},
        {"Td_pos_01", r.Td_pos[0], 9.5},
        {"Td_neg_09", r.Td_neg[8], 11.2},
        {"TCSoll_01", r.TCSoll[0], 11.6},
        {"TCSoll_02", r.TCSoll[1], 11.9},
        {"TCSoll_09", r.TCSoll[8], 14.0},
        {"ITrend_pos_01", r.ITrend_pos[0], 0.117},
        {"ITrend_pos_09", r.ITrend_pos[8], 0.141},
        {"ITrend_neg_01", r.ITrend_neg[0], 0.118},
        {"ITrend_neg_09", r.ITrend_neg[8], 0.142},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.value, c.expected) << c.name;
    EXPECT_EQ(r.RegelModus, 113);
    EXPECT_TRUE(r.Einregeln);
    EXPECT_FALSE(r.Trend); // 115 is not 1
    EXPECT_EQ(r.STATUS, "Versuch aktiv");
}

TEST(RecordAnswer, EveryMeasuredFieldOfTheRecordIsFilled) {
    // With field n = 1000 + n every numeric field gets a value of its own whatever its divisor; none is
    // left out or filled twice.
    const htrb::TMessdaten r = ToMessdaten(DecodeRecordAnswer(recordBody({{114, "1"}, {115, "1"}}, 1000)),
                                           order(5, 1000), MessageNames());
    // A repeated value would mean two members read the same field.
    std::set<double> seen;
    int numeric = 0;
    for (const htrb::MessField& f : htrb::MessFields()) {
        if (f.kind != htrb::MessKind::Float) continue;
        const double v = htrb::MessNumber(r, f);
        ++numeric;
        EXPECT_NE(v, 0.0) << f.param.toStdString();
        EXPECT_TRUE(seen.insert(v).second) << f.param.toStdString() << " repeats " << v;
    }
    // 14 module groups of 9 values give 126.
    EXPECT_EQ(numeric, 2 * 9 * 14 / 2 + 8 + 1); // 126 module values, 8 scalars, ZEIT_STD
    EXPECT_TRUE(r.Trend);
    EXPECT_TRUE(r.Einregeln);
}

TEST(RecordAnswer, MissingOrZeroTimeStampGivesNoDate) {
    for (const QByteArray& stamp : {QByteArray("00000000000000"), QByteArray(""), QByteArray("0")}) {
        const RecordAnswer a = DecodeRecordAnswer(recordBody({{2, stamp}}));
        // Each of these stamps maps to the same no-date value, whose year is 2099.
        EXPECT_EQ(htrb::YearOfNumber(htrb::DateTimeToNumber(a.time)), 2099) << stamp.constData();
    }
}

TEST(RecordAnswer, EventTextIsCutToFortyCharacters) {
    MessageNames names;
    names.applyOverrides({{"E07", QString(40, u'y')}});
    RecordAnswer a;
    a.event = 7;
    // The 40-character name must stay at 40; an unknown number falls back to "Ereignis n", well
    // under the limit.
    EXPECT_EQ(ToMessdaten(a, order(1, 10), names).EREIGNIS.size(), 40);
    a.event = 1234567890;
    EXPECT_EQ(ToMessdaten(a, order(1, 10), names).EREIGNIS, "Ereignis 1234567890");
}

// Only an answer that decodes completely is a record; what is wrong is named.
TEST(RecordAnswer, IncompleteAnswersAreRefusedWithTheirReason) {
    const QByteArray stamp = "20240131123456";
    const QByteArray good = recordBody({{2, stamp}});
    // A full record cut at byte 300 with a status answer behind it, so the field count no longer
    // matches.
    QByteArray mixed = good.left(300) + "Z240131123456,1,0,0,0,3,17,0,12";
    struct Case {
        const char* name;
        QByteArray body;
        const char* problem; // nullptr: decodes
    };
    // Blanks, a form feed, a leading '+', leading zeros and values up to ±2147483647 are accepted;
    // -2147483648, a lone sign, an empty field, letters or a decimal point are refused. A wrong
    // field count, a ten-digit stamp and record number 0 are refused too.
    const Case cases[] = {
        {"complete", good, nullptr},
        {"negative numbers and blanks", recordBody({{2, stamp}, {6, "-10"}, {7, " 12 "}, {8, "+3"}}),
         nullptr},
        {"two-digit year", recordBody({{2, stamp.mid(2)}}), nullptr},
        {"zero time stamp (stored by no rule, but complete)", recordBody({{2, "00000000000000"}}), nullptr},
        {"status text with a lower-case end", recordBody({{2, stamp}, {143, "3ok"}}), nullptr},
        {"32-bit limits", recordBody({{2, stamp}, {9, "2147483647"}, {10, "-2147483647"}, {11, "+0"}}),
         nullptr},
        {"form feed before a number", recordBody({{2, stamp}, {7, "\f12"}, {8, "007"}}), nullptr},
        {"sign alone", recordBody({{2, stamp}, {12, "-"}}), "Feld 12 ist keine Zahl: \"-\""},
        {"below 32 bits", recordBody({{2, stamp}, {9, "-2147483648"}}), "Feld 9 ist keine Zahl"},
        {"mixed with a status answer", mixed, "Felder statt 143"},
        {"one field short", good.left(good.lastIndexOf(',')), "142 Felder statt 143"},
        {"one field more", good + ",9", "144 Felder statt 143"},
        {"letter in a number", recordBody({{2, stamp}, {17, "1x2"}}), "Feld 17 ist keine Zahl: \"1x2\""},
        {"decimal point", recordBody({{2, stamp}, {40, "12.5"}}), "Feld 40 ist keine Zahl: \"12.5\""},
        {"empty number", recordBody({{2, stamp}, {142, ""}}), "Feld 142 ist keine Zahl: \"\""},
        {"beyond 32 bits", recordBody({{2, stamp}, {9, "99999999999"}}), "Feld 9 ist keine Zahl"},
        {"time stamp cut", recordBody({{2, "2024013112"}}), "Zeitstempel ungültig: \"2024013112\""},
        {"record number 0", recordBody({{1, "0"}, {2, stamp}}), "Satznummer 0 ungültig"},
    };
    for (const Case& c : cases) {
        QString problem;
        const std::optional<RecordAnswer> a = DecodeCompleteRecordAnswer(c.body, &problem);
        EXPECT_EQ(a.has_value(), c.problem == nullptr) << c.name;
        if (a) {
            // A body that is accepted must decode exactly as the lenient decoder does.
            EXPECT_EQ(*a, DecodeRecordAnswer(c.body)) << c.name;
        } else {
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem)))
                << c.name << ": " << problem.toStdString();
        }
    }
}

// The chosen values use no more decimals than their fields carry, tenths for TC and Td and
// thousandths for currents and trends, so scaling and dividing back gives equal values.
TEST(RecordAnswer, EncodedRecordDecodesToTheSameValues) {
    RecordAnswer a;
    a.number = 12;
    a.time = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6));
    a.event = 64;
    a.eventPosition = 7;
    a.remainingSeconds = 7200;
    for (int m = 0; m < htrb::kPositions; ++m) {
        a.values.TC[m] = 125.3;
        a.values.TCSoll[m] = 125;
        a.values.I_DRM[m] = 0.257 + m / 1000.0;
        a.values.ITrend_neg[m] = -0.002;
        a.values.Td_neg[m] = 127.9;
    }
    a.values.U_DRM = 1200;
    a.values.I_RRM_SUM = 2.345;
    a.values.RegelModus = 2;
    a.values.Trend = true;
    a.values.STATUS = "Versuch aktiv";
    const QByteArray frame = EncodeRecordAnswer(a);
    ASSERT_TRUE(frame.startsWith('D'));
    ASSERT_TRUE(frame.endsWith('#'));
    EXPECT_EQ(frame.count(','), kRecordFieldCount - 1);
    // The body between the letter and the terminator must decode back to the same answer.
    EXPECT_EQ(DecodeRecordAnswer(QByteArrayView(frame).sliced(1, frame.size() - 2)), a);
}
