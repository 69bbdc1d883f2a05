/*
 * Tests the order editor against a freshly created database that holds three orders, with
 * measurement records for the first and third. The Editor fixture drives the form through its own
 * methods (navigate, enterField, selectOrder) and reads results back from the database with direct
 * SQL. EditorWindow shows the window and drives it with mouse clicks and keystrokes instead. The
 * TestSite records every dialog: refusals are checked through the notices they raise, and answers
 * to questions are queued with answerNext before the action that asks. The cases cover defaults,
 * copies, validation, deletion, running orders, the position rule, password-guarded fields, saved
 * grid layout and on-screen sizes.
 */
#include "burndesk/fovorgaben.h"
#include "data/shared.h"
#include "records/datetime.h"
#include "schema/schema.h"

#include <htrbtest/messages.h>
#include <htrbtest/site.h>
#include <qzlib/fil.h>
#include <qzlib/str.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace htrb;
using namespace htrb::desk;

namespace {

// Site ini with two module types, the contact counts for Doppel, and the [Default] values that a
// new order is expected to receive (BAUNR B42, a duration of 500).
const QByteArray kIni = "[Modultypen]\r\nTypen=\"Doppel\",\"Einzel\"\r\n"
                        "[Modul.Doppel]\r\nKontaktePlus=2\r\nKontakteMinus=1\r\n"
                        "[Default]\r\nDAUER_GESAMT_STD=500\r\nBAUNR=B42\r\n";

// A started installation with a fresh database holding three orders, and the editor on it.
class Editor : public ::testing::Test {
protected:
    // Order matters here: the site is started before the shared lists and paths are read, the
    // database is created and filled, and only then is the data module created, so it opens on the
    // three orders.
    void SetUp() override {
        site.writeIni(kIni);
        ASSERT_TRUE(site.start().ok);
        ASSERT_TRUE(LoadSharedLists());
        fb::ConnectParams p;
        p.database = qz::JoinPath(qz::paths().Datapath, "HTRB_519.fdb");
        p.password = "gravelpit";
        schema::CreateDatabase(p);
        conn.attach(p);
        // M0001 is finished, with 1000 h and 5 data sets. The second order has a 20-character
        // number in state "Angelegt", and M0003 is running. The MESSDATEN rows and the delete test
        // assume that M0001 and M0003 receive keys 1 and 3.
        exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, BAUFORM, STATUS, DAUER_GESAMT_STD, ANZAHLDATENSAETZE, "
             "N01) "
             "VALUES ('M0001', 'B1', 'Einzel', 'Versuch beendet', 1000, 5, '1')");
        exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, BAUFORM, STATUS, N01) VALUES ('ABCDEFGHIJKLMNOPQRST', "
             "'B2', "
             "'Einzel', 'Angelegt', '1')");
        exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, BAUFORM, STATUS, I_MAX_POS) VALUES ('M0003', 'B3', "
             "'Einzel', "
             "'Versuch aktiv', 120)");
        // Two measurement records each for keys 1 and 3, so the delete test can show that only the
        // deleted order's records go.
        for (int key : {1, 3})
            for (int satz = 1; satz <= 2; ++satz)
                exec(QStringLiteral("INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR) VALUES (%1, %2)")
                         .arg(key)
                         .arg(satz));
        dm.DataModuleCreate();
        editor = std::make_unique<TFoVorgabenMessreihe>(dm);
        editor->activate();
    }
    // Each statement runs and commits in its own transaction.
    void exec(const QString& sql) {
        fb::Transaction tx(conn);
        fb::Statement st(conn);
        st.prepare(tx, sql);
        st.execute(tx);
        tx.commit();
    }
    // Returns the first column of the result.
    QVariant scalar(const QString& sql) {
        fb::Transaction tx(conn);
        fb::Statement st(conn);
        st.prepare(tx, sql);
        st.execute(tx);
        return st.asVariant(0);
    }
    // Splices messnr into the query between quotes, so messnr must not contain a quote.
    QVariant stored(const QString& messnr, const QString& column) {
        return scalar("SELECT " + column + " FROM AUFTRAEGE WHERE MESSNR = '" + messnr + "'");
    }
    // Only Notice dialogs are returned; warnings and questions are left out.
    QStringList notices() const {
        QStringList out;
        for (const auto& d : site.dialogs())
            if (d.kind == qz::DialogKind::Notice) out << d.text;
        return out;
    }
    OrderDataset& orders() { return dm.Auftraege(); }

    htrbtest::TestSite site;
    htrbtest::RecordingSink messages;
    fb::Connection conn;
    TDMhtrb dm;
    std::unique_ptr<TFoVorgabenMessreihe> editor;
};

} // namespace

TEST_F(Editor, NewOrderGetsDefaultsAndTheGeneratorKey) {
    // Reading the generator with an increment of 0 leaves it unchanged, so the new order should
    // receive before + 1.
    const int64_t before = scalar("SELECT GEN_ID(GEN_AUFTRAEGE_ID, 0) FROM RDB$DATABASE").toLongLong();
    editor->navigate(NavButton::Insert);
    ASSERT_EQ(orders().state(), OrderDataset::State::Insert);
    const QString number = orders().value("MESSNR").toString();
    // The proposed number is "M" followed by eight digits.
    EXPECT_TRUE(QRegularExpression("^M\\d{8}$").match(number).hasMatch()) << number.toStdString();
    EXPECT_TRUE(editor->lampPos(9)->lit());
    editor->navigate(NavButton::Post);
    EXPECT_TRUE(notices().isEmpty()) << notices().join("|").toStdString();
    ASSERT_EQ(orders().state(), OrderDataset::State::Browse);
    EXPECT_EQ(orders().value("MESSNR").toString(), number) << "found again after the reload";
    EXPECT_EQ(stored(number, "AUFTRAGKEY").toLongLong(), before + 1);
    // Values are compared as strings, so an int and a double that hold the same number match.
    // BAUNR and the duration come from [Default], RESTLAUFZEIT equals the duration, and the status
    // is "Angelegt".
    const struct {
        const char* column;
        QVariant value;
    } expected[] = {{"BAUNR", "B42"},
                    {"DAUER_GESAMT_STD", 500},
                    {"RESTLAUFZEIT", 500.0},
                    {"STATUS", "Angelegt"},
                    {"U_S_POS", 200.0},
                    {"P01", 1},
                    {"M09", 1},
                    {"ANZAHLDATENSAETZE", 0}};
    for (const auto& e : expected)
        EXPECT_EQ(stored(number, e.column).toString(), e.value.toString()) << e.column;
}

TEST_F(Editor, SaveIsRefusedWithItsNotice) {
    const struct {
        const char* column;
        QVariant value;
        const char* notice;
    } cases[] = {
        {"MESSNR", "***", "Bitte Messnr angeben"},
        {"MESSNR", "", "Bitte Messnr angeben"},
        {"MESSNR", "m0001", "Messnr existiert bereits"}, // differs only in case
        {"BAUNR", "", "Bitte FAUF angeben"},
        {"BAUFORM", "", "Bitte Bauform angeben"},
    };
    // Each case starts a new order, enters one bad value and tries to save. The count of notices
    // must grow by exactly one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        const size_t shown = notices().size();
        editor->navigate(NavButton::Insert);
        editor->enterField(c.column, c.value);
        editor->navigate(NavButton::Post);
        ASSERT_EQ(notices().size(), shown + 1);
        EXPECT_EQ(notices().last(), c.notice);
        EXPECT_EQ(orders().state(), OrderDataset::State::Insert) << "a refused save keeps the new order";
        // Cancel drops the unsaved order, so the next case starts clean. The final count of 3
        // shows that no case stored a row.
        editor->navigate(NavButton::Cancel);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE").toInt(), 3);
}

TEST_F(Editor, CopyGetsTheSourceNumberWithACounterAndStartsAfresh) {
    ASSERT_TRUE(editor->selectOrder("M0001"));
    editor->navigate(NavButton::Copy);
    const QString number = orders().value("MESSNR").toString();
    // A copy of M0001 is proposed as "M0001-K1".
    EXPECT_EQ(number, "M0001-K1");
    editor->navigate(NavButton::Post);
    ASSERT_EQ(orders().state(), OrderDataset::State::Browse);
    // The copy starts afresh: status "Angelegt", zero data sets, and a remaining time reset to the
    // source's full 1000 h.
    EXPECT_EQ(stored(number, "STATUS").toString(), "Angelegt");
    EXPECT_EQ(stored(number, "ANZAHLDATENSAETZE").toInt(), 0);
    EXPECT_EQ(stored(number, "RESTLAUFZEIT").toDouble(), 1000);
    EXPECT_EQ(stored(number, "BAUNR").toString(), "B1");
    EXPECT_NE(stored(number, "AUFTRAGKEY"), stored("M0001", "AUFTRAGKEY"));
}

// The change trail names a copy's source; a copy dropped leaves no mark on the next new order.
TEST_F(Editor, TheChangeTrailRecordsACopyWithItsSource) {
    ASSERT_TRUE(editor->selectOrder("M0001"));
    editor->navigate(NavButton::Copy);
    const QString copy = orders().value("MESSNR").toString();
    editor->navigate(NavButton::Post);
    ASSERT_EQ(orders().state(), OrderDataset::State::Browse);
    ASSERT_TRUE(editor->selectOrder("M0003"));
    editor->navigate(NavButton::Copy);
    // A copy is cancelled and a plain insert follows. The insert's trail entry must be NEU with an
    // empty source.
    editor->navigate(NavButton::Cancel);
    editor->navigate(NavButton::Insert);
    const QString fresh = orders().value("MESSNR").toString();
    editor->navigate(NavButton::Post);
    ASSERT_EQ(orders().state(), OrderDataset::State::Browse);

    // Reads the trail entries of kind NEU or KOPIERT for one number. ALT holds the source number
    // of a copy.
    auto trail = [&](const QString& messnr) {
        fb::Transaction tx(conn);
        fb::Statement st(conn);
        st.prepare(tx, "SELECT ART, ALT FROM PROTOKOLL WHERE MESSNR = ? AND ART IN ('NEU', 'KOPIERT')");
        st.setText(0, messnr);
        st.open(tx);
        QStringList rows;
        while (st.fetch())
            rows << st.asVariant(0).toString() + "|" + st.asVariant(1).toString();
        return rows;
    };
    EXPECT_EQ(trail(copy), QStringList{"KOPIERT|M0001"});
    EXPECT_EQ(trail(fresh), QStringList{"NEU|"});
}

TEST_F(Editor, EditPostsTheChangedRow) {
    ASSERT_TRUE(editor->selectOrder("M0001"));
    // M0001 is finished, so the first entry switches it into the edit state on its own.
    editor->enterField("TYP", "Neu"); // auto-edit puts the order into edit state
    EXPECT_EQ(orders().state(), OrderDataset::State::Edit);
    editor->enterField("PROZ_AUFDRUCK_POS", 50.0);
    editor->enterField("U_AUFDRUCK_POS", 1200.0);
    editor->navigate(NavButton::Post);
    EXPECT_EQ(stored("M0001", "TYP").toString(), "Neu");
    // With 50 and 1200 entered, the stored U_S_POS is 600, which is half of 1200.
    EXPECT_EQ(stored("M0001", "U_S_POS").toDouble(), 600) << "blocking voltage follows the entries";
    EXPECT_EQ(orders().value("MESSNR").toString(), "M0001");
}

TEST_F(Editor, DeleteAsksAndRemovesTheOrderWithItsRecords) {
    ASSERT_TRUE(editor->selectOrder("M0001"));
    // The first Delete is answered No, and nothing is deleted; the warning's kind and text are
    // checked. The second is answered Yes and deletes the order.
    site.answerNext(qz::DialogAnswer::No);
    editor->navigate(NavButton::Delete);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE").toInt(), 3);
    ASSERT_EQ(site.dialogs().back().kind, qz::DialogKind::Warning);
    EXPECT_EQ(site.dialogs().back().text, "Soll dieser Auftrag wirklich gelöscht werden");

    site.answerNext(qz::DialogAnswer::Yes);
    editor->navigate(NavButton::Delete);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE MESSNR = 'M0001'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 1").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 3").toInt(), 2)
        << "other orders keep theirs";
}

TEST_F(Editor, RunningOrderIsReadOnlyUntilEdit) {
    ASSERT_TRUE(editor->selectOrder("M0003"));
    // M0003 is "Versuch aktiv": no auto-edit, a disabled panel, and a hidden Delete button.
    EXPECT_FALSE(editor->autoEdit());
    EXPECT_FALSE(editor->SBVersuchdaten->isEnabled());
    EXPECT_TRUE(editor->navButton(NavButton::Delete)->isHidden());
    editor->enterField("TYP", "X");
    EXPECT_EQ(orders().state(), OrderDataset::State::Browse) << "no auto-edit";
    // M0003 was stored with an I_MAX_POS of 120, above the 100 mA cap in the position test, yet
    // selecting it must log no error.
    EXPECT_TRUE(messages.errors.isEmpty()) << "a running order's current is not lowered";

    // An explicit Edit opens the panel, but the gate fields stay disabled.
    editor->navigate(NavButton::Edit);
    EXPECT_TRUE(editor->SBVersuchdaten->isEnabled());
    EXPECT_TRUE(editor->fieldEdit("TYP")->isEnabled());
    EXPECT_FALSE(editor->fieldEdit("U_GATE")->isEnabled()) << "gate fields follow Gateansteuerung";
    editor->navigate(NavButton::Cancel);

    ASSERT_TRUE(editor->selectOrder("M0001"));
    EXPECT_TRUE(editor->autoEdit()) << "Versuch beendet can be changed";
    EXPECT_FALSE(editor->navButton(NavButton::Delete)->isHidden());
}

TEST_F(Editor, PositionRuleLightsLampsAndCapsTheCurrent) {
    editor->navigate(NavButton::Insert);
    editor->enterField("I_MAX_POS", 200.0);
    // The entry of 200 is capped at 100, with a logged error.
    EXPECT_EQ(orders().value("I_MAX_POS").toDouble(), 100) << "nine devices";
    EXPECT_EQ(messages.errors.last(), "Sperrstrom(POS) > 100 mA, zuviele Prüflinge");

    // With Doppel (KontaktePlus=2, KontakteMinus=1) the expected lamps repeat in threes: positive
    // lamps lit on the first two positions, negative lamps on the first only.
    editor->enterField("BAUFORM", "Doppel"); // two positive contacts per device
    EXPECT_TRUE(orders().value("N02").isNull()) << "covered names are emptied while inserting";
    EXPECT_FALSE(editor->fieldEdit("N02")->isEnabled());
    const bool pos[] = {1, 1, 0, 1, 1, 0, 1, 1, 0}, neg[] = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    for (int k = 1; k <= kPositions; ++k) {
        EXPECT_EQ(editor->lampPos(k)->lit(), pos[k - 1]) << k;
        EXPECT_EQ(editor->lampNeg(k)->lit(), neg[k - 1]) << k;
        // The P01 to P09 fields follow the positive lamps. arg(k, 2, 10, '0') builds the two-digit
        // names.
        EXPECT_EQ(orders().value(QStringLiteral("P%1").arg(k, 2, 10, QChar('0'))).toInt(), int(pos[k - 1]))
            << k;
    }
    editor->enterField("REGELMODUS", 2);
    EXPECT_EQ(editor->setTemperatureLabel(), "T<sub>d</sub>");
    EXPECT_TRUE(editor->fieldEdit("A_02_POS")->isEnabled());
    EXPECT_FALSE(editor->fieldEdit("A_02_NEG")->isEnabled()) << "its Neg lamp is off";
}

TEST_F(Editor, PidFieldsOpenOnlyWithThePassword) {
    std::vector<QString> asked;
    QString answer;
    // Records each dialog's caption and text, and answers Ok with whatever answer holds at that
    // moment.
    qz::SetDialogAnswerer([&](const qz::DialogRequest& r) {
        asked.push_back(r.caption + "|" + r.text);
        return qz::DialogResult{qz::DialogAnswer::Ok, answer};
    });
    auto* pid = static_cast<TNumberEdit*>(editor->fieldEdit("PID_P"));
    EXPECT_TRUE(pid->isReadOnly());
    answer = "falsch";
    editor->requestPidUnlock();
    EXPECT_TRUE(editor->pidLocked());
    EXPECT_TRUE(pid->isReadOnly());
    answer = "vqx";
    editor->requestPidUnlock();
    EXPECT_FALSE(editor->pidLocked());
    EXPECT_FALSE(pid->isReadOnly());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Passwort PID-Regler|Bitte geben Sie das Passwort ein")
        << "a short caption and a prompt";
    ASSERT_TRUE(editor->selectOrder("M0003"));
    // Selecting another order locks the fields again.
    EXPECT_TRUE(editor->pidLocked()) << "locked again for every order";
}

TEST_F(Editor, Dut1ToAllAndGridLayoutIsKept) {
    ASSERT_TRUE(editor->selectOrder("M0001"));
    editor->enterField("RTH_01_NEG", 0.5);
    editor->enterField("C_01_POS", 7.0);
    editor->copyDut1ToAll();
    EXPECT_EQ(orders().value("RTH_09_NEG").toDouble(), 0.5);
    EXPECT_EQ(orders().value("C_05_POS").toDouble(), 7.0);
    editor->navigate(NavButton::Post);
    EXPECT_EQ(stored("M0001", "RTH_05_NEG").toDouble(), 0.5);

    QHeaderView* header = editor->Auftraegegrid->horizontalHeader();
    // Moves and widens columns, then closes the editor, which stores the layout. A second editor
    // on the same data module must read it back from the ini section named after the form and its
    // grid.
    header->moveSection(0, 3);
    header->resizeSection(1, 171);
    editor->closeEditor();
    TFoVorgabenMessreihe again(dm);
    EXPECT_EQ(again.Auftraegegrid->horizontalHeader()->visualIndex(0), 3);
    EXPECT_EQ(again.Auftraegegrid->horizontalHeader()->sectionSize(1), 171);
    EXPECT_TRUE(site.iniBytes().contains("[FOVORGABENMESSREIHE_AUFTRAEGEGRID]"));
}

namespace {

// The editor on the screen as the operator meets it, driven by keys and mouse clicks.
class EditorWindow : public Editor {
protected:
    void SetUp() override {
        Editor::SetUp();
        editor->show();
        // The window is activated and the wait must succeed, or the clicks and shortcuts would not
        // reach the editor.
        QApplication::setActiveWindow(editor.get());
        // Keyboard shortcuts go to the window that has the focus.
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }
    void click(NavButton b) { QTest::mouseClick(editor->navButton(b), Qt::LeftButton); }
    void reopen() {
        editor->show();
        QApplication::setActiveWindow(editor.get());
    }
    // Clicks the field to focus it, selects everything and types, so the text replaces the old
    // content. Nothing finishes the entry; the caller does that.
    void type(const QString& column, const QString& text) {
        QWidget* w = editor->fieldEdit(column);
        QTest::mouseClick(w, Qt::LeftButton);
        ASSERT_TRUE(w->hasFocus()) << column.toStdString();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, text);
    }
};

} // namespace

TEST_F(EditorWindow, TextTypedLastIsTakenByTheNavigator) {
    click(NavButton::Insert);
    type("MESSNR", "AUDIT-001");
    click(NavButton::Post);
    EXPECT_TRUE(notices().isEmpty()) << notices().join("|").toStdString();
    EXPECT_EQ(stored("AUDIT-001", "STATUS").toString(), "Angelegt");

    ASSERT_TRUE(editor->selectOrder("M0001"));
    type("TYP", "zuletzt getippt");
    // Moving to another record takes the typed text and puts the order into the edit state, and
    // Post saves it.
    click(NavButton::Next); // moving takes it too: into the edit state, saved by "Speichern"
    click(NavButton::Post);
    EXPECT_EQ(stored("M0001", "TYP").toString(), "zuletzt getippt");
}

TEST_F(EditorWindow, NumberFieldsRefuseWhatIsNoNumberInTheirRange) {
    ASSERT_TRUE(editor->selectOrder("M0001"));
    const struct {
        const char* column;
        const char* typed;
        bool viaReturn; // else "Speichern" finishes the entry
    } cases[] = {
        {"I_MAX_NEG", "nan", false}, {"U_AUFDRUCK_POS", "1e3", true},    {"I_MAX_NEG", "inf", true},
        {"I_MAX_NEG", "301", false}, {"PROZ_AUFDRUCK_NEG", "1.5", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QVariant before = stored("M0001", c.column);
        const size_t shown = notices().size();
        type(c.column, c.typed);
        if (c.viaReturn)
            QTest::keyClick(editor->fieldEdit(c.column), Qt::Key_Return);
        else
            click(NavButton::Post);
        ASSERT_EQ(notices().size(), shown + 1);
        // The notice quotes the entry, either as typed or with '.' turned into ','.
        EXPECT_TRUE(notices().last().contains(QString::fromLatin1(c.typed).replace('.', ',')) ||
                    notices().last().contains(c.typed))
            << notices().last().toStdString();
        EXPECT_EQ(orders().value(c.column), before) << "the field keeps its value";
        // A refused entry stops the save and leaves the order in edit state. Cancel restores the
        // stored value.
        EXPECT_EQ(orders().state(), OrderDataset::State::Edit) << "a refused entry stops the save";
        click(NavButton::Cancel);
        EXPECT_EQ(stored("M0001", c.column), before);
    }
    type("I_MAX_NEG", "12,5 mA");
    QTest::keyClick(editor->fieldEdit("I_MAX_NEG"), Qt::Key_Return);
    click(NavButton::Post);
    EXPECT_EQ(stored("M0001", "I_MAX_NEG").toDouble(), 12.5);
}

TEST_F(EditorWindow, CopiesOfALongNumberAreAllSaved) {
    QStringList copies;
    for (int i = 0; i < 3; ++i) {
        // MESSNR holds 20 characters, so each copy of the 20-character number keeps 17 characters
        // plus "-K" and one digit. The original plus three copies makes 4 rows.
        ASSERT_TRUE(editor->selectOrder("ABCDEFGHIJKLMNOPQRST"));
        click(NavButton::Copy);
        copies << orders().value("MESSNR").toString();
        click(NavButton::Post);
        EXPECT_EQ(orders().state(), OrderDataset::State::Browse) << copies.last().toStdString();
    }
    EXPECT_TRUE(notices().isEmpty()) << notices().join("|").toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE MESSNR STARTING WITH 'ABCDE'").toInt(), 4);
    for (const QString& copy : copies)
        EXPECT_TRUE(QRegularExpression("^ABCDEFGHIJKLMNOPQ-K\\d$").match(copy).hasMatch())
            << copy.toStdString();
}

TEST_F(EditorWindow, BeachtenIsBehindThePidPasswordLikeTheTrendFields) {
    QString answer = "falsch";
    int asked = 0;
    qz::SetDialogAnswerer([&](const qz::DialogRequest& r) {
        // Only password dialogs are counted.
        if (r.kind == qz::DialogKind::Password) ++asked;
        return qz::DialogResult{qz::DialogAnswer::Ok, answer};
    });
    ASSERT_TRUE(editor->selectOrder("M0001"));
    auto* beachten = static_cast<QCheckBox*>(editor->fieldEdit("TREND_BEACHTEN"));
    ASSERT_FALSE(beachten->isChecked());
    QTest::mouseClick(beachten, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(beachten->isChecked()) << "a wrong password changes nothing";
    EXPECT_EQ(orders().state(), OrderDataset::State::Browse);

    answer = "vqx";
    QTest::mouseClick(beachten, Qt::LeftButton);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(beachten->isChecked());
    EXPECT_FALSE(editor->pidLocked());
    click(NavButton::Post);
    EXPECT_EQ(stored("M0001", "TREND_BEACHTEN").toInt(), 1);
}

TEST_F(EditorWindow, AtItsDefaultSizeOnAFullHdScreenEveryGroupIsInView) {
    // The size for a 1920x1080 screen must leave 30 px for the title bar.
    const QSize size = TFoVorgabenMessreihe::DefaultSize(QSize(1920, 1080));
    EXPECT_LE(size.width(), 1920);
    EXPECT_LE(size.height(), 1080 - 30) << "room for the title bar";
    editor->resize(size);
    editor->fitPanel();
    QCoreApplication::processEvents();
    const QRect view = editor->SBVersuchdaten->viewport()->rect();
    const auto groups = editor->SBVersuchdaten->widget()->findChildren<QGroupBox*>();
    ASSERT_EQ(groups.size(), 8);
    for (QGroupBox* g : groups) {
        const QRect at(g->mapTo(editor->SBVersuchdaten->viewport(), QPoint(0, 0)), g->size());
        EXPECT_TRUE(view.contains(at)) << g->title().toStdString() << " lies outside the view";
    }
    // The set temperature is not clipped: its edit shows its whole text.
    auto* tc = static_cast<TNumberEdit*>(editor->fieldEdit("T_CASE"));
    // The edit must fit its widest text plus 8 px.
    EXPECT_GE(tc->width(), tc->fontMetrics().horizontalAdvance("300,0 °C") + 8);
    // The order list tells an order from its copy.
    const int messnr = editor->Auftraegegrid->columnWidth(0);
    // The first column must fit a number followed by a 12-digit suffix.
    EXPECT_GE(messnr, editor->Auftraegegrid->fontMetrics().horizontalAdvance("HTRB-2024-001 240131100705"));
}

TEST_F(EditorWindow, TheFirstKeystrokeStartsEditingSoTheDiskSavesAtOnce) {
    const struct {
        const char* column;
        const char* typed;
        const char* saved;
    } cases[] = {{"DAUER_GESAMT_STD", "500", "500"}, {"TYP", "Neu", "Neu"}, {"N01", "X7", "X7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        ASSERT_TRUE(editor->selectOrder("M0001"));
        type(c.column, c.typed);
        EXPECT_EQ(orders().state(), OrderDataset::State::Edit);
        // The first keystroke switches the order into edit state, which enables Post and Cancel.
        EXPECT_TRUE(editor->navButton(NavButton::Post)->isEnabled());
        EXPECT_TRUE(editor->navButton(NavButton::Cancel)->isEnabled());
        click(NavButton::Post);
        EXPECT_EQ(stored("M0001", c.column).toString(), c.saved);
    }
}

TEST_F(EditorWindow, LeavingWithUnsavedChangesAsks) {
    const struct {
        qz::DialogAnswer answer;
        const char* typed;
        bool closed;
        const char* saved; // TYP in the database afterwards
    } cases[] = {{qz::DialogAnswer::Cancel, "bleibt offen", false, ""},
                 {qz::DialogAnswer::No, "verworfen", true, ""},
                 {qz::DialogAnswer::Yes, "gespeichert", true, "gespeichert"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        reopen();
        // A case that left the editor in edit state is cancelled first.
        if (editor->editingOrInserting()) click(NavButton::Cancel);
        ASSERT_TRUE(editor->selectOrder("M0001"));
        type("TYP", c.typed);
        const size_t asked = site.dialogs().size();
        site.answerNext(c.answer);
        editor->closeEditor();
        ASSERT_EQ(site.dialogs().size(), asked + 1);
        EXPECT_EQ(site.dialogs().back().kind, qz::DialogKind::YesNoCancel);
        EXPECT_EQ(editor->isVisible(), !c.closed);
        EXPECT_EQ(stored("M0001", "TYP").toString(), c.saved);
    }
    const size_t asked = site.dialogs().size();
    reopen();
    editor->closeEditor();
    EXPECT_EQ(site.dialogs().size(), asked) << "nothing changed, nothing asked";
}

TEST_F(EditorWindow, TypingReplacesTheProposedNumber) {
    const struct {
        NavButton button;
        const char* typed;
    } cases[] = {{NavButton::Insert, "HTRB-2026-005"}, {NavButton::Copy, "HTRB-2026-006"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(editor->selectOrder("M0001"));
        click(c.button);
        QWidget* number = editor->fieldEdit("MESSNR");
        // After Insert or Copy the focus lands in MESSNR, and typing without Ctrl+A replaces the
        // proposed number.
        ASSERT_EQ(QApplication::focusWidget(), number);
        QTest::keyClicks(number, c.typed);
        click(NavButton::Post);
        EXPECT_TRUE(notices().isEmpty()) << notices().join("|").toStdString();
        EXPECT_EQ(stored(c.typed, "STATUS").toString(), "Angelegt");
    }
}

TEST_F(EditorWindow, TextLongerThanItsColumnIsRefusedNotCut) {
    const struct {
        const char* column;
        // The limits follow from these lengths: MESSNR, BAUNR and N01 hold 20 characters, TYP and
        // BAUFORM 40. The notice must name the limit.
        int length; // one more than the column holds
    } cases[] = {{"MESSNR", 21}, {"TYP", 41}, {"BAUNR", 21}, {"BAUFORM", 41}, {"N01", 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        ASSERT_TRUE(editor->selectOrder("M0001"));
        const QVariant before = stored("M0001", c.column);
        const size_t shown = notices().size();
        type(c.column, QString(c.length, QChar('K')));
        click(NavButton::Post);
        ASSERT_EQ(notices().size(), shown + 1);
        EXPECT_TRUE(notices().last().contains(QString::number(c.length - 1)))
            << notices().last().toStdString();
        EXPECT_EQ(stored("M0001", c.column), before);
        click(NavButton::Cancel);
    }
    // A memo refuses the change that makes it too long and keeps what it had.
    ASSERT_TRUE(editor->selectOrder("M0001"));
    auto* memo = static_cast<QPlainTextEdit*>(editor->fieldEdit("KOMMENTAR"));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTest::keyClicks(memo, "Notiz");
    const size_t shown = notices().size();
    // Inserted in one piece, as a paste would be. The whole change is refused and the memo keeps
    // "Notiz".
    memo->insertPlainText(QString(2000, QChar('x'))); // as a paste does
    ASSERT_EQ(notices().size(), shown + 1);
    EXPECT_EQ(memo->toPlainText(), "Notiz");
    click(NavButton::Post);
    EXPECT_EQ(stored("M0001", "KOMMENTAR").toString(), "Notiz");
}

TEST_F(EditorWindow, KommentarShowsWhatIsSaved) {
    ASSERT_TRUE(editor->selectOrder("M0001"));
    auto* memo = static_cast<QPlainTextEdit*>(editor->fieldEdit("KOMMENTAR"));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    ASSERT_TRUE(memo->hasFocus());
    QTest::keyClicks(memo, "Notiz");
    // Cancel discards the typed memo text, and the memo shows the stored null as empty.
    click(NavButton::Cancel);
    EXPECT_TRUE(stored("M0001", "KOMMENTAR").isNull());
    EXPECT_EQ(memo->toPlainText(), "") << "the cancelled text is gone";

    click(NavButton::Insert);
    EXPECT_EQ(memo->toPlainText(), "");
    const QString number = orders().value("MESSNR").toString();
    click(NavButton::Post);
    EXPECT_TRUE(stored(number, "KOMMENTAR").isNull());
    EXPECT_EQ(memo->toPlainText(), "");

    ASSERT_TRUE(editor->selectOrder("M0001"));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTest::keyClicks(memo, "Notiz");
    click(NavButton::Post);
    EXPECT_EQ(stored("M0001", "KOMMENTAR").toString(), "Notiz");
    EXPECT_EQ(memo->toPlainText(), "Notiz");
}

TEST_F(EditorWindow, TabLeavesKommentar) {
    ASSERT_TRUE(editor->selectOrder("M0001"));
    auto* memo = static_cast<QPlainTextEdit*>(editor->fieldEdit("KOMMENTAR"));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTest::keyClicks(memo, "Notiz");
    // Tab moves the focus on instead of inserting a tab character.
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_FALSE(memo->hasFocus()) << "Tab moves on";
    EXPECT_EQ(memo->toPlainText(), "Notiz");
    click(NavButton::Post);
    EXPECT_EQ(stored("M0001", "KOMMENTAR").toString(), "Notiz");
}

TEST_F(EditorWindow, TheNavigatorWorksFromTheKeyboardAndNamesItsKeys) {
    // Every navigator button has a key, and its tooltip ends with that key's name in parentheses.
    for (NavButton b : {NavButton::First, NavButton::Prior, NavButton::Next, NavButton::Last,
                        NavButton::Insert, NavButton::Copy, NavButton::Delete, NavButton::Edit,
                        NavButton::Post, NavButton::Cancel, NavButton::Refresh}) {
        const QToolButton* button = editor->navButton(b);
        const QString key = editor->navKey(b).toString(QKeySequence::NativeText);
        EXPECT_FALSE(key.isEmpty()) << button->toolTip().toStdString();
        EXPECT_TRUE(button->toolTip().endsWith("(" + key + ")")) << button->toolTip().toStdString();
    }
    // Typed, saved, a new order cancelled: all by keys.
    ASSERT_TRUE(editor->selectOrder("M0001"));
    type("TYP", "per Tastatur");
    // Ctrl+S saves, Ctrl+N starts a new order, and Escape cancels it.
    QTest::keyClick(editor->fieldEdit("TYP"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(stored("M0001", "TYP").toString(), "per Tastatur");
    QTest::keyClick(editor->Auftraegegrid, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(orders().state(), OrderDataset::State::Insert);
    QTest::keyClick(editor->fieldEdit("MESSNR"), Qt::Key_Escape);
    EXPECT_EQ(orders().state(), OrderDataset::State::Browse);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE").toInt(), 3);
}

TEST_F(EditorWindow, StartGeplantShowsTheDateItKeeps) {
    ASSERT_TRUE(editor->selectOrder("M0001"));
    auto* start = qobject_cast<QDateTimeEdit*>(editor->fieldEdit("DATUM"));
    ASSERT_NE(start, nullptr);
    // Neither hours nor minutes are shown, because the column keeps only a date.
    EXPECT_FALSE(start->displayedSections() & (QDateTimeEdit::HourSection | QDateTimeEdit::MinuteSection))
        << "the column keeps no time";
    QTest::mouseClick(start, Qt::LeftButton);
    start->setDate(QDate(2026, 12, 24)); // as a pick in the calendar does
    click(NavButton::Post);
    // The stored number converts back to midnight of the picked date.
    EXPECT_EQ(NumberToDateTime(stored("M0001", "DATUM").toDouble()),
              QDateTime(QDate(2026, 12, 24), QTime(0, 0)));
    EXPECT_EQ(start->text(), "24.12.2026") << "shown as stored";
}

// The icon of "Neuer Datensatz" is coloured like an enabled button, and the order list shows every
// status whole.
TEST_F(EditorWindow, NewRecordLooksEnabledAndTheStatusColumnShowsEveryStatusWhole) {
    // Counts the pixels that are mostly opaque and strongly saturated. More than 20 such pixels
    // means the icon is coloured.
    const QImage icon = editor->navButton(NavButton::Insert)->icon().pixmap(32, 32).toImage();
    int coloured = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QColor c = icon.pixelColor(x, y);
            if (c.alpha() > 128 && c.saturation() > 128) ++coloured;
        }
    EXPECT_GT(coloured, 20) << "a grey icon looks disabled";
    // Asserts that index 5 is STATUS, so a reordered column table fails here instead of measuring
    // the wrong column.
    const int status = 5;
    ASSERT_STREQ(OrderGridColumns()[status].column, "STATUS");
    const QFontMetrics fm(editor->Auftraegegrid->font());
    // The status column must fit each of these texts plus 8 px.
    for (const char* text : {"Versuch beendet", "Versuch gestoppt PC-User", "Versuch beendet PC-User"})
        EXPECT_GE(editor->Auftraegegrid->columnWidth(status),
                  fm.horizontalAdvance(QString::fromUtf8(text)) + 8)
            << text;
}
