/*
 * Tests the order header's display helpers: which set temperature and caption the control mode
 * picks, the texts the header fields show for an order record, and the removal of sub markup from
 * captions. The expected texts show values with one decimal place and a decimal comma.
 */
#include "view/orderheader.h"

#include <gtest/gtest.h>
#include <viewtest/support.h>

using namespace htrb;
using namespace htrb::view;

namespace {

// Finds the field by its exact caption among OrderHeaderFields and formats it for the record. An
// unknown caption records a non-fatal failure and returns an empty string, so the caller's
// comparison fails as well.
QString fieldText(const QString& caption, const TAuftragskopf& h) {
    for (const HeaderField& f : OrderHeaderFields())
        if (f.caption == caption) return f.text(h);
    ADD_FAILURE() << "no header field " << caption.toStdString();
    return {};
}

} // namespace

TEST(OrderHeader, SetTemperatureFollowsTheControlMode) {
    const struct {
        int mode;
        const char* caption;
        const char* text;
    } cases[] = {
        {0, "T<sub>c</sub>", "150,0 °C"},
        {1, "T<sub>j</sub>", "175,0 °C"},
        {2, "T<sub>d</sub>", "160,5 °C"},
        {5, "", ""},
        {-1, "", ""},
    };
    // All three temperatures differ in every case, so the expected text shows which one the mode
    // picked. Modes 5 and -1 have no temperature and give an empty caption and text.
    for (const auto& c : cases) {
        TAuftragskopf h;
        h.T_CASE = 150;
        h.T_JUNCTION = 175;
        h.T_DIODE = 160.5;
        h.REGELMODUS = c.mode;
        const SetTemperature t = SetTemperatureOf(h);
        EXPECT_EQ(t.caption, QString::fromUtf8(c.caption)) << c.mode;
        EXPECT_EQ(t.text, QString::fromUtf8(c.text)) << c.mode;
    }
}

TEST(OrderHeader, FieldsShowTheOrderRecord) {
    TAuftragskopf h;
    h.BAUNR = "B-7";
    h.Status = OrderStatus::Finished;
    h.U_S_POS = 1200;
    h.U_S_NEG = 1100.5;
    h.REGELMODUS = 1;
    EXPECT_EQ(fieldText("Bau-Nr.", h), "B-7");
    EXPECT_EQ(fieldText("Status", h), "Versuch beendet");
    EXPECT_EQ(fieldText("U + / U -", h), "1200,0 V / 1100,5 V");
    EXPECT_EQ(fieldText("Temp.Regelung", h), "Chip-Temperatur");
    h.REGELMODUS = 5; // a code without a mode shows no mode
    EXPECT_EQ(fieldText("Temp.Regelung", h), "");
}

TEST(OrderHeader, PlainCaptionDropsTheMarkup) {
    EXPECT_EQ(PlainCaption("i <SUB> max</SUB> sum"), "i max sum");
    EXPECT_EQ(PlainCaption("U<SUB>G</SUB>"), "UG");
    EXPECT_EQ(PlainCaption("T<sub>c</sub>"), "Tc");
    EXPECT_EQ(PlainCaption("Bau-Nr."), "Bau-Nr.");
}
