/*
 * Table-driven checks of the order rules. Each test runs a table of cases through one rule
 * function and compares every result field, with the case named in the failure message. The
 * helpers `names` and `flags` turn nine-character patterns into per-position texts and flags, so a
 * case reads as one row per position. `FollowTheDeviceNames` feeds the device counts from
 * `ApplyPositionRule` into `ApplyCurrentCaps`, which is the order the editor needs them in.
 */
#include "burndesk/orderrules.h"

#include "records/texts.h"

#include <qzlib/str.h>

#include <gtest/gtest.h>
#include <map>

using namespace htrb;
using namespace htrb::desk;

namespace {

// "1.3......" style: a position is set where the character is not '.'.
PosTexts names(const char* pattern) {
    // Positions whose character is '.' keep their default text. The pattern must have at least
    // kPositions characters. For example, "1...5...9" sets only indices 0, 4 and 8.
    PosTexts n;
    for (int k = 0; k < kPositions; ++k)
        if (pattern[k] != '.') n[k] = QString(QChar(pattern[k]));
    return n;
}

PosFlags flags(const char* pattern) {
    // Value-initialised, so every position whose character is not '1' stays false, including '.'
    // and any other digit.
    PosFlags f{};
    for (int k = 0; k < kPositions; ++k)
        f[k] = pattern[k] == '1';
    return f;
}

} // namespace

TEST(ContactsOf, FreeInputAndUnknownTextsCountOne) {
    // Each entry gives a model name and then its contact counts. Free input, an empty text and an
    // unknown name all fall back to {1, 1}. Name matching ignores case, so "bauform 2" finds {2,
    // 1}.
    const std::vector<TModuldef> types{{"Bauform 2", 2, 1}, {"Dreifach", 3, 3}};
    const struct {
        const char* bauform;
        ContactCounts expected;
    } cases[] = {
        {"freie Eingabe", {1, 1}}, {"Freie Eingabe", {1, 1}}, {"FREIE EINGABE", {1, 1}}, {"", {1, 1}},
        {"unbekannt", {1, 1}},     {"Bauform 2", {2, 1}},     {"bauform 2", {2, 1}},     {"Dreifach", {3, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactsOf(c.bauform, types), c.expected) << c.bauform;
}

// The positions form columns of three. With two contacts on a side, the device at the first
// position of a column lights that lamp and the next one, so P1 alone gives 110000000. With three
// contacts it lights all three. With more than three it lights nothing. Only the first name of
// each column stays editable once either side has more than one contact. The expected device
// counts equal the lit lamps times that side's contact count: 6 × 2 = 12 and 3 × 3 = 9.
TEST(PositionRule, LampsNamesAndDeviceCountsPerColumnOfThree) {
    const struct {
        const char* name;
        ContactCounts counts;
        const char* dut; // device names at P1 … P9
        bool editing;
        const char* pos; // expected lamps
        const char* neg;
        int devicesPos, devicesNeg;
        const char* dutAfter;
        const char* nameEditable;
    } cases[] = {
        {"one contact, all occupied",
         {1, 1},
         "123456789",
         true,
         "111111111",
         "111111111",
         9,
         9,
         "123456789",
         "111111111"},
        {"one contact, gaps",
         {1, 1},
         "1...5...9",
         false,
         "100010001",
         "100010001",
         3,
         3,
         "1...5...9",
         "111111111"},
        {"2+/1-, device at P1 only",
         {2, 1},
         "1........",
         false,
         "110000000",
         "100000000",
         4,
         1,
         "1........",
         "100100100"},
        {"2+/1- editing empties covered names",
         {2, 1},
         "123456789",
         true,
         "110110110",
         "100100100",
         12,
         3,
         "1..4..7..",
         "100100100"},
        {"2+/1- browsing keeps names, first device wins",
         {2, 1},
         "123456789",
         false,
         "110110110",
         "100100100",
         12,
         3,
         "123456789",
         "100100100"},
        {"3 contacts", {3, 3}, "...4.....", false, "000111000", "000111000", 9, 9, "...4.....", "100100100"},
        {"3 contacts, only a covered name",
         {3, 3},
         ".2.......",
         false,
         "000000000",
         "000000000",
         0,
         0,
         ".2.......",
         "100100100"},
        {"count 4 lights nothing on its side",
         {4, 1},
         "12.......",
         false,
         "000000000",
         "110000000",
         0,
         2,
         "12.......",
         "100100100"},
    };
    for (const auto& c : cases) {
        // Names the failing case, since all cases share the same EXPECT lines.
        SCOPED_TRACE(c.name);
        TAuftragskopf h;
        h.N = names(c.dut);
        // Kept to prove that the lamps in P and M stay untouched when browsing.
        const TAuftragskopf before = h;
        const PositionState s = ApplyPositionRule(h, c.counts, c.editing);
        EXPECT_EQ(s.pos, flags(c.pos));
        EXPECT_EQ(s.neg, flags(c.neg));
        EXPECT_EQ(s.devicesPos, c.devicesPos);
        EXPECT_EQ(s.devicesNeg, c.devicesNeg);
        EXPECT_EQ(s.nameEditable, flags(c.nameEditable));
        // While editing, names on covered positions are emptied: "123456789" becomes "1..4..7..".
        // Browsing keeps them.
        EXPECT_EQ(h.N, names(c.dutAfter));
        EXPECT_EQ(h.P, c.editing ? s.pos : before.P) << "lamps are stored only while editing";
        EXPECT_EQ(h.M, c.editing ? s.neg : before.M);
    }
}

// From these cases, 7 or 9 devices on a side lower its cap to 100 mA, 4 devices to 150 mA, and 3
// change nothing. A value already at or below the cap is kept with no message. That is why {9, 4,
// 100, 150} reports nothing, and why 3 mA stays on a side with no devices. One message is given
// per lowered side, positive side first.
TEST(CurrentCaps, LoweredWhenManyDevicesShareASide) {
    const QString pos100 = "Sperrstrom(POS) > 100 mA, zuviele Prüflinge";
    const QString neg100 = "Sperrstrom(NEG) > 100 mA, zuviele Prüflinge";
    const QString pos150 = "Sperrstrom(POS) > 150 mA, zuviele Prüflinge";
    const QString neg150 = "Sperrstrom(NEG) > 150 mA, zuviele Prüflinge";
    const struct {
        int devicesPos, devicesNeg;
        double iPos, iNeg;
        double expectPos, expectNeg;
        QStringList messages;
    } cases[] = {
        {7, 0, 120, 120, 100, 120, {pos100}}, {4, 0, 200, 200, 150, 200, {pos150}},
        {3, 3, 300, 300, 300, 300, {}},       {7, 7, 200, 100, 100, 100, {pos100}},
        {0, 4, 3, 151, 3, 150, {neg150}},     {7, 7, 300, 300, 100, 100, {pos100, neg100}},
        {9, 4, 100, 150, 100, 150, {}},
    };
    for (const auto& c : cases) {
        TAuftragskopf h;
        h.I_MAX_POS = c.iPos;
        h.I_MAX_NEG = c.iNeg;
        EXPECT_EQ(ApplyCurrentCaps(h, c.devicesPos, c.devicesNeg), c.messages)
            << c.devicesPos << "/" << c.devicesNeg;
        EXPECT_EQ(h.I_MAX_POS, c.expectPos);
        EXPECT_EQ(h.I_MAX_NEG, c.expectNeg);
    }
}

// Seven names give 7 devices on the positive side, so 120 mA drops to 100. Four names give 150.
// Three leave 200.
TEST(CurrentCaps, FollowTheDeviceNames) {
    const struct {
        const char* dut;
        double iMax, expected;
    } cases[] = {{"1234567..", 120, 100}, {"1234.....", 200, 150}, {"123......", 200, 200}};
    for (const auto& c : cases) {
        TAuftragskopf h;
        h.N = names(c.dut);
        h.I_MAX_POS = c.iMax;
        const PositionState s = ApplyPositionRule(h, {1, 1}, true);
        ApplyCurrentCaps(h, s.devicesPos, s.devicesNeg);
        EXPECT_EQ(h.I_MAX_POS, c.expected) << c.dut;
    }
}

// Only the whole numbers 0, 1 and 2, as numbers or as text, select a mode. Null, other text, -1, 7
// and "1.5" all fall back to Case.
TEST(TemperatureMode, ValueSelectsTheSetTemperature) {
    using enum ControlMode;
    const struct {
        QVariant value;
        ControlMode mode;
        const char* column;
    } cases[] = {{0, Case, "T_CASE"},     {1, Junction, "T_JUNCTION"}, {2, Diode, "T_DIODE"},
                 {"2", Diode, "T_DIODE"}, {7, Case, "T_CASE"},         {QVariant(), Case, "T_CASE"},
                 {"x", Case, "T_CASE"},   {-1, Case, "T_CASE"},        {"1.5", Case, "T_CASE"}};
    for (const auto& c : cases) {
        const ControlMode mode = TemperatureMode(c.value);
        EXPECT_EQ(mode, c.mode) << c.value.toString().toStdString();
        EXPECT_STREQ(SetTemperatureOf(mode).column, c.column);
    }
    EXPECT_STREQ(SetTemperatureOf(Junction).label, "T<sub>j</sub>");
    // A, B, C only for the diode mode on a lit side while editable; Rth in every mode.
    EXPECT_TRUE(CoefficientsEditable(Diode, true, true));
    EXPECT_FALSE(CoefficientsEditable(Junction, true, true));
    EXPECT_FALSE(CoefficientsEditable(Diode, false, true));
    EXPECT_FALSE(CoefficientsEditable(Diode, true, false));
    EXPECT_TRUE(RthEditable(true, true));
    EXPECT_FALSE(RthEditable(false, true));
}

// Compared without regard to case. The empty status is not editable. While editing, every status
// is editable.
TEST(OrderEditable, ByStatusOrWhileEditing) {
    const std::map<QString, bool> byStatus{
        {"Angelegt", true},
        {"Freigegeben", true},
        {"Vorlauf aktiv", false},
        {"Versuch aktiv", false},
        {"Nachlauf (Abschaltkrit.)", false},
        {"Versuch gestoppt Anlage", false},
        {"Versuch gestoppt PC-User", false},
        {"Versuch unterbrochen", false},
        {"Versuch gestoppt Fehler", true},
        {"Versuch beendet", true},
        {"VERSUCH BEENDET", true},
        {"", false},
    };
    // The table must cover all ten known status texts. Its upper-case and empty entries are extra.
    ASSERT_EQ(StatusTexts().size(), 10u);
    for (const auto& [status, editable] : byStatus) {
        EXPECT_EQ(OrderEditable(status, false), editable) << status.toStdString();
        EXPECT_TRUE(OrderEditable(status, true)) << status.toStdString();
    }
}

// "***" counts as a missing number. The duplicate notice comes first. After it, only the first
// missing field is reported, in the order number, FAUF, model; so "M1", "", "" names only FAUF.
// The focus column is that field's. A duplicate alone sets no focus.
TEST(CheckSave, RefusesDuplicatesAndMissingFields) {
    const struct {
        const char *messnr, *baunr, *bauform;
        bool taken;
        QStringList notices;
        const char* focus;
    } cases[] = {
        {"M1", "B1", "Freie Eingabe", false, {}, ""},
        {"***", "B1", "X", false, {"Bitte Messnr angeben"}, "MESSNR"},
        {"", "B1", "X", false, {"Bitte Messnr angeben"}, "MESSNR"},
        {"M1", "", "X", false, {"Bitte FAUF angeben"}, "BAUNR"},
        {"M1", "B1", "", false, {"Bitte Bauform angeben"}, "BAUFORM"},
        {"M1", "", "", false, {"Bitte FAUF angeben"}, "BAUNR"},
        {"M1", "B1", "X", true, {"Messnr existiert bereits"}, ""},
        {"***", "", "", true, {"Messnr existiert bereits", "Bitte Messnr angeben"}, "MESSNR"},
    };
    for (const auto& c : cases) {
        const SaveCheck check = CheckSave(c.messnr, c.baunr, c.bauform, c.taken);
        EXPECT_EQ(check.notices, c.notices) << c.messnr << "/" << c.baunr << "/" << c.bauform;
        EXPECT_EQ(check.focusColumn, c.focus);
        EXPECT_EQ(check.ok(), c.notices.isEmpty());
    }
}

// The copy gets "-K" and the lowest counter not yet taken. A trailing "-K<n>" on the source is
// dropped first, so "AUDIT-K1" becomes "AUDIT-K2" because K1 is taken. A long source is cut so the
// counter fits; the longest expected copies have 20 characters. Blanks and dashes left at the cut
// are removed, and a cut is also made when "-K1" itself is taken, as for the 20-letter source
// giving "...Q-K2".
TEST(CopiedOrderNumber, SourceAndCounterWithinTheColumn) {
    const QStringList existing{"HTRB-2026-005-K1", "HTRB-2026-005-K2", "ABCDEFGHIJKLMNOPQ-K1", "AUDIT-K1"};
    const auto taken = [&](const QString& n) { return existing.contains(n); };
    const struct {
        const char *old, *copy;
    } cases[] = {
        {"A", "A-K1"},                                    // short
        {"HTRB-2026-005", "HTRB-2026-005-K3"},            // repeated: the next free counter
        {"HTRB-2026-005-K2", "HTRB-2026-005-K3"},         // a copy of a copy counts on
        {"AUDIT-K1", "AUDIT-K2"},                         //
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQ-K2"}, // long: its end gives way to the counter
        {"CHK-02 2612141639", "CHK-02 2612141639-K1"},
        {"CHK-02 26121416390", "CHK-02 2612141639-K1"},
        {"ABCDEFGHIJKLMNOP -X", "ABCDEFGHIJKLMNOP-K1"}, // no blank or dash left at the cut
        {"", "-K1"},
    };
    for (const auto& c : cases) {
        const QString copy = CopiedOrderNumber(c.old, taken);
        EXPECT_EQ(copy, c.copy) << c.old;
        EXPECT_LE(copy.size(), kMessnrLength) << c.old;
    }
    // Many copies of one long number stay apart.
    QStringList made;
    const auto madeTaken = [&](const QString& n) { return made.contains(n); };
    // Each copy becomes taken for the next. From K10 on, the counter has two digits, so the kept
    // part loses one more character: "ABCDEFGHIJKLMNOP-K12".
    for (int i = 0; i < 12; ++i)
        made << CopiedOrderNumber("ABCDEFGHIJKLMNOPQRST", madeTaken);
    EXPECT_EQ(made.removeDuplicates(), 0);
    EXPECT_EQ(made.last(), "ABCDEFGHIJKLMNOP-K12");
}

TEST(CopiedOrderValues, ACopyStartsAfresh) {
    // With no number taken, the copy gets "-K1". The expected string also fixes the order of the
    // columns: the remaining time given, status back to "Angelegt", and zero data sets.
    const auto values = CopiedOrderValues("M1", 750, {});
    QStringList shown;
    for (const ColumnValue& v : values)
        shown << v.column + '=' + v.value.toString();
    EXPECT_EQ(shown.join(';'), "RESTLAUFZEIT=750;STATUS=Angelegt;ANZAHLDATENSAETZE=0;MESSNR=M1-K1");
}

TEST(CopyPosition1ToAll, CopiesCoefficientsNotNamesOrLamps) {
    TAuftragskopf h;
    // Member pointers let one loop fill and check all eight coefficient families. The value 100 *
    // f + k makes every cell distinct, so a copy from the wrong position would show.
    PosValues TAuftragskopf::*const families[] = {
        &TAuftragskopf::RTH_POS, &TAuftragskopf::RTH_NEG, &TAuftragskopf::A_POS, &TAuftragskopf::A_NEG,
        &TAuftragskopf::B_POS,   &TAuftragskopf::B_NEG,   &TAuftragskopf::C_POS, &TAuftragskopf::C_NEG};
    for (int f = 0; f < 8; ++f)
        for (int k = 0; k < kPositions; ++k)
            (h.*families[f])[k] = 100 * f + k;
    h.N = names("123456789");
    h.P = flags("101010101");
    const TAuftragskopf before = h;
    CopyPosition1ToAll(h);
    for (int f = 0; f < 8; ++f)
        for (int k = 0; k < kPositions; ++k)
            EXPECT_EQ((h.*families[f])[k], 100.0 * f) << f << "/" << k;
    EXPECT_EQ(h.N, before.N);
    EXPECT_EQ(h.P, before.P);
}

TEST(DeviceName, AcceptsOnlyTheNamedCharacters) {
    // Allowed are '#', '+', '-', digits, ASCII letters, '_', and the German umlauts with ß.
    // Blanks, control characters, punctuation, other accented letters, the currency sign and
    // quotes are refused.
    for (QChar c : QString("#+-09azAZ_ÄÖÜßäöü"))
        EXPECT_TRUE(DeviceNameCharAllowed(c)) << int(c.unicode());
    for (QChar c : QString(" \b\t.,/*é€\"'"))
        EXPECT_FALSE(DeviceNameCharAllowed(c)) << int(c.unicode());
}

TEST(PidPassword, DefaultIsTheBuiltInPasswordsChecksum) {
    // The default checksum is that of the built-in password. A match compares the checksum of the
    // typed text, so an empty or different text fails.
    EXPECT_EQ(kDefaultPidChecksum, qz::TextChecksum("vqx"));
    EXPECT_TRUE(PidPasswordMatches("vqx", kDefaultPidChecksum));
    EXPECT_FALSE(PidPasswordMatches("vqy", kDefaultPidChecksum));
    EXPECT_FALSE(PidPasswordMatches("", kDefaultPidChecksum));
    EXPECT_TRUE(PidPasswordMatches("geheim", qz::TextChecksum("geheim")));
}

// Only changed columns are reported. Position columns are named with a one-based two-digit number:
// index 1 gives N02 and index 3 gives P04. A lamp is written as 1, a current as a double. The
// status is never reported.
TEST(ForEachChangedField, ReportsExactlyTheChangedColumns) {
    TAuftragskopf before;
    before.N = names("123......");
    TAuftragskopf after = before;
    after.N[1].clear();
    after.P[3] = true;
    after.I_MAX_POS = 100;
    after.Status = OrderStatus::Running; // the status is not the editor's to write
    std::map<QString, QVariant> written;
    ForEachChangedField(before, after,
                        [&](const QString& column, const QVariant& v) { written[column] = v; });
    const std::map<QString, QVariant> expected{{"N02", QString()}, {"P04", 1}, {"I_MAX_POS", 100.0}};
    EXPECT_EQ(written, expected);
}

// A text as long as the limit passes; one character more is refused. A limit of 0 accepts any
// length. The notice quotes the caption in German quotation marks and names the limit.
TEST(TextTooLongNotice, RefusesOnlyWhatDoesNotFit) {
    const struct {
        int length, maxLength;
        bool refused;
    } cases[] = {{20, 20, false}, {21, 20, true}, {0, 20, false}, {5000, 0, false}, {2001, 2000, true}};
    for (const auto& c : cases) {
        const QString notice = TextTooLongNotice("Mess-Nr.", QString(c.length, QChar('x')), c.maxLength);
        EXPECT_EQ(!notice.isEmpty(), c.refused) << c.length << " of " << c.maxLength;
        if (c.refused) {
            EXPECT_TRUE(notice.contains("„Mess-Nr.“")) << notice.toStdString();
            EXPECT_TRUE(notice.contains(QString::number(c.maxLength))) << notice.toStdString();
        }
    }
}
