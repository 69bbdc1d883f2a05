// The editor says who changed the chosen order last and when, from the change trail.
#include "burndesk/fovorgaben.h"
#include "data/shared.h"
#include "schema/schema.h"

#include <fb/session.h>
#include <htrbtest/db.h>
#include <htrbtest/messages.h>
#include <htrbtest/site.h>
#include <qzlib/fil.h>

#include <QLabel>
#include <gtest/gtest.h>

using namespace htrb;
using namespace htrb::desk;

// Checks that the editor's last-change label names whoever wrote the order's latest trail entry:
// first a foreign connection with its own identity, then the editor itself after a post.
TEST(EditorTrail, TheEditorShowsWhoChangedTheOrderLastAlsoWithAnotherTool) {
    htrbtest::TestSite site;
    htrbtest::RecordingSink messages;
    site.writeIni("[Modultypen]\r\nTypen=\"Einzel\"\r\n[Default]\r\nBAUNR=B42\r\n");
    ASSERT_TRUE(site.start().ok);
    ASSERT_TRUE(LoadSharedLists());
    fb::ConnectParams p;
    p.database = qz::JoinPath(qz::paths().Datapath, "HTRB_519.fdb");
    p.password = "gravelpit";
    schema::CreateDatabase(p);
    // The foreign connection attaches while this identity is set, so it is the author of the
    // insert. The identity is cleared again before the editor connects, so the editor's own
    // changes carry the process identity that is read back after the post.
    fb::SetProcessIdentity(fb::SessionIdentity{"labor", "PRUEF-09", "Fremdwerkzeug"});
    fb::Connection other;
    other.attach(p);
    fb::SetProcessIdentity(std::nullopt);
    // The order is created only through the foreign connection, so its trail holds that
    // connection's user, station and program.
    htrbtest::Exec(other, "INSERT INTO AUFTRAEGE (MESSNR, BAUNR, BAUFORM, STATUS, N01) "
                          "VALUES ('M0001', 'B1', 'Einzel', 'Angelegt', '1')");
    TDMhtrb dm;
    dm.DataModuleCreate();
    TFoVorgabenMessreihe editor(dm);
    editor.activate();
    const auto* label = editor.findChild<QLabel*>("LetzteAenderung");
    ASSERT_NE(label, nullptr);

    // Selecting the order must fill the label from the trail entry the foreign insert left.
    ASSERT_TRUE(editor.selectOrder("M0001"));
    EXPECT_TRUE(label->text().startsWith(QString::fromUtf8("zuletzt geändert am ")))
        << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith("von labor (PRUEF-09, Fremdwerkzeug)")) << label->text().toStdString();

    // Changing BAUNR from B1 to B9 and posting makes the editor the latest author, and the label
    // must follow.
    editor.navigate(NavButton::Edit);
    editor.enterField("BAUNR", "B9");
    editor.navigate(NavButton::Post);
    const fb::SessionIdentity me = fb::ProcessIdentity();
    EXPECT_TRUE(
        label->text().endsWith(QStringLiteral("von %1 (%2, %3)").arg(me.user, me.station, me.program)))
        << label->text().toStdString();
    // The trail is read through the foreign connection. Exactly one GEAENDERT row for BAUNR must
    // exist, holding the old value, the new value and the editor's user.
    const QList<QVariantList> changes = htrbtest::Rows(
        other, "SELECT ALT, NEU, BENUTZER FROM PROTOKOLL WHERE ART = 'GEAENDERT' AND FELD = 'BAUNR'");
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toString(), "B1");
    EXPECT_EQ(changes[0][1].toString(), "B9");
    EXPECT_EQ(changes[0][2].toString(), me.user);
}
