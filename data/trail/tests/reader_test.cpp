/*
 * Checks the trail reader against a temporary database. Edits made through a connection attached
 * under a set process identity are read back three ways: as an order's last change, as one-line
 * text, and as the order's whole trail after its row is deleted. Stored values are turned into
 * display text.
 */
#include "trail/reader.h"

#include "schema/tempdb.h"

#include <fb/session.h>

#include <gtest/gtest.h>
#include <htrbtest/db.h>

using namespace htrb;
using namespace htrb::trail;
using htrbtest::Exec;
using htrbtest::Scalar;

TEST(TrailReader, AnOrdersTrailInOrderAndItsLastChangeAlsoAfterTheOrderIsGone) {
    schema::TempDatabase db;
    fb::Connection c;
    c.attach(db.params());
    // Set before editor attaches, so the inserts and the update through editor carry this user,
    // station and program; c was attached earlier and carries none.
    fb::SetProcessIdentity(fb::SessionIdentity{"mueller", "PRUEF-03", "burndesk"});
    fb::Connection editor; // the identity counts from the next attachment on
    editor.attach(db.params());
    fb::SetProcessIdentity(std::nullopt);
    Exec(editor, "INSERT INTO AUFTRAEGE (MESSNR, T_CASE) VALUES ('M1', 125.5)");
    Exec(editor, "INSERT INTO AUFTRAEGE (MESSNR) VALUES ('M2')");
    const int key = int(Scalar(c, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'M1'"));
    Exec(editor, "UPDATE AUFTRAEGE SET T_CASE = 150, KOMMENTAR = 'Kunde A' WHERE MESSNR = 'M1'");
    Exec(c, "INSERT INTO PROTOKOLL (ART, MESSNR, FELD) VALUES ('BEFEHL', 'M1', 'Stopp')");

    const std::optional<Row> last = LastChange(c, key);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->field, "T_CASE"); // the columns of one change in the order of the table
    EXPECT_EQ(last->user, "mueller");
    EXPECT_EQ(last->station, "PRUEF-03");
    EXPECT_TRUE(LastChangeText(c, key).startsWith(QString::fromUtf8("zuletzt geändert am ")));
    EXPECT_TRUE(LastChangeText(c, key).endsWith(" von mueller (PRUEF-03, burndesk)"));
    // No order has this key, so the text is empty.
    EXPECT_TRUE(LastChangeText(c, key + 100).isEmpty());

    Exec(c, "DELETE FROM AUFTRAEGE WHERE MESSNR = 'M1'");
    QStringList texts;
    for (const Row& r : ReadOrderTrail(c, key))
        texts << RowText(r);
    // Only M1's key is read, so M2's insert is absent; the one update yields a row per changed
    // column, and the deletion still shows though the order row is gone.
    EXPECT_EQ(texts, QStringList({"neu", QString::fromUtf8("geändert: Kommentar (leer) → Kunde A"),
                                  QString::fromUtf8("geändert: Sollwert Tc [°C] 125,5 → 150"),
                                  "Befehl: Stopp", QString::fromUtf8("gelöscht")}))
        << texts.join('\n').toStdString();
}

TEST(TrailReader, StoredValuesReadAsAPersonWritesThem) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"150.0000000000000", "150"}, {"1.250000000000000E-007", "1,25E-07"}, {"0.5", "0,5"}, {"", ""},
        {"IGBT 1200V", "IGBT 1200V"}, {"2026-01-02", "2026-01-02"},           {"12", "12"},
    };
    // Numbers lose trailing zeros and get a decimal comma, with a two-digit exponent when they
    // have one; text, dates and the empty value come back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(ValueText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
}
