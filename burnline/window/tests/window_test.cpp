// The window draws the board the strand derives and hands the operator's input to it.
#include <window/foanlagenstatus.h>

#include "harness.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <qzlib/ini.h>
#include <strandlive/publisher.h>

using namespace burnline;
using namespace strandtest;

namespace {

// Pixels of a widget as drawn, counted by colour.
int PixelsOf(QWidget* w, const QColor& colour) {
    // Grabbing renders the widget as it would be painted, so the count follows the palette and the
    // enabled state rather than any property; the comparison is exact, so blended edge pixels of a
    // near colour are not counted.
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// A strand whose controller is nowhere: the window as it shows offline.
class Window : public ::testing::Test {
protected:
    // The INI section is written before the site starts, and the fast timing is set before
    // create(), so the strand is created with both; an ASSERT_TRUE failing here ends the test
    // before its body runs.
    void SetUp() override {
        site.writeIni("[HTRB27_1]\r\nIPAdresse=127.0.0.1\r\nPort=1\r\n");
        ASSERT_TRUE(site.start().ok);
        strand.setTiming(FastTiming());
        ASSERT_TRUE(strand.create({"HTRB27_1"}));
    }
    // Members are built in declaration order before SetUp runs, so the window is constructed from
    // the strand before the strand's create() has been called; the strand must stay declared above
    // the window.
    htrbtest::TestSite site{"BURNLINE", {"HTRB27_1"}};
    Strand strand;
    TFoAnlagenstatus window{strand};
};

// A strand whose controller answers every status request with the same answer.
class LiveWindow : public ::testing::Test {
protected:
    // The script is set before create(), so the very first "Z" already gets an answer; it reads
    // `status` at each request, so a test that reassigns `status` changes the following answers,
    // and any other telegram gets no reply.
    void SetUp() override {
        peer.script = [this](const QByteArray& telegram) -> std::optional<QByteArray> {
            if (telegram == "Z") return status;
            return std::nullopt;
        };
        // The strand's section gets the scripted controller's own port, so the strand connects to
        // this peer when it is created.
        qz::IniWriteString(kStrand, "Port", QString::number(peer.port()));
        ASSERT_TRUE(s.create());
        // The window can only be built once the strand exists, which is why it is a unique_ptr
        // made here rather than a plain member.
        window = std::make_unique<TFoAnlagenstatus>(*s.strand);
        // Waits until the board's clock has left its "--:--" placeholder, then draws once, so
        // every test starts from a board derived from at least one answer.
        ASSERT_TRUE(WaitFor([this] { return s.strand->board().Uhrzeit != "--:--"; }));
        window->refresh();
    }
    // The pairs are handed to StatusFrame as they stand; tests compare the cells drawn from them.
    QByteArray status = StatusFrame({{2, "1"}, {3, "2"}, {4, "203"}, {24, "123"}, {77, "-1"}, {42, "12000"}});
    StrandSite s;
    // Built from s.controller, so it must be declared after s.
    ScriptedController peer{*s.controller};
    std::unique_ptr<TFoAnlagenstatus> window;
};

TEST_F(LiveWindow, DrawsCellsLabelsAndTheFrozenTrafficList) {
    EXPECT_EQ(window->cell("idrm3")->text(), "0,123");
    EXPECT_EQ(window->cell("ugneg_05")->text(), "-,-");
    EXPECT_FALSE(window->cell("ugneg_05")->isEnabled());
    EXPECT_EQ(window->cell("udrm")->text(), "1.200");
    EXPECT_EQ(window->AnlagenstatusLabel->text(), "AKTIV");
    EXPECT_EQ(window->Stoerlabel->text(), "Haube offen NEG.3");

    // One click on Check_Stop freezes the list: after the strand has sent more than two further
    // requests and the window has redrawn, the row count and the last row must be unchanged.
    window->Check_Stop->click();
    window->refresh();
    const int frozen = window->Logging->count();
    const QString last = window->Logging->item(frozen - 1)->text();
    // The count is taken before waiting, so the wait proves new traffic really arrived while the
    // list was frozen, rather than a quiet link leaving it unchanged.
    const int requests = int(peer.received.count("Z"));
    ASSERT_TRUE(WaitFor([&] { return peer.received.count("Z") > requests + 2; }));
    window->refresh();
    EXPECT_EQ(window->Logging->count(), frozen);
    EXPECT_EQ(window->Logging->item(frozen - 1)->text(), last);
    // The second click unfreezes; once the board holds 40 traffic lines, the list must show the
    // same 40 with the board's last line as its last row.
    window->Check_Stop->click();
    ASSERT_TRUE(WaitFor([&] { return s.strand->board().traffic.size() == 40; }));
    window->refresh();
    EXPECT_EQ(window->Logging->count(), 40);
    EXPECT_EQ(window->Logging->item(39)->text(), s.strand->board().traffic.last());
}

// Offline, nothing looks live: the last values greyed, the strand values "-,-", the clock no longer lit,
// the STOP button drawn disabled.
TEST_F(LiveWindow, OfflineTheBoardShowsItsValuesAsStale) {
    // The window is shown and events processed so it is painted before grabbing; lime clock pixels
    // and red STOP pixels are asserted first, so their absence later shows a change in drawing.
    window->show();
    QApplication::processEvents();
    const QColor lime(0, 255, 0), red(255, 0, 0);
    ASSERT_GT(PixelsOf(window->Uhrzeit, lime), 0);
    ASSERT_GT(PixelsOf(window->StopBtn, red), 0);

    // From now on every telegram gets an empty reply, and the link is closed, so the strand has to
    // notice the loss by itself; the test waits for controller().online to turn false before
    // redrawing.
    peer.script = [](const QByteArray&) -> std::optional<QByteArray> { return QByteArray(); };
    s.strand->link().close(); // as when the connection is lost
    ASSERT_TRUE(WaitFor([&] { return !s.strand->controller().online; }));
    window->refresh();
    QApplication::processEvents();
    for (const char* name : {"udrm", "urrm", "ISumDRM", "ISumRRM"}) {
        EXPECT_EQ(window->cell(name)->text(), "-,-") << name;
        EXPECT_FALSE(window->cell(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(window->cell("idrm3")->isEnabled());
    EXPECT_EQ(window->AnlagenstatusLabel->text(), "Offline");
    EXPECT_FALSE(window->Uhrzeit->isEnabled());
    // No lime pixels left shows the clock is drawn unlit, not merely flagged disabled; the same
    // holds for the red of STOP below.
    EXPECT_EQ(PixelsOf(window->Uhrzeit, lime), 0);
    EXPECT_FALSE(window->StopBtn->isEnabled());
    EXPECT_EQ(PixelsOf(window->StopBtn, red), 0);
}

TEST_F(Window, ManualFieldEditsReachTheLogicWithinTheirRange) {
    // A spin box value reaches the strand's setpoints at once, with no refresh; 250 ends as 200,
    // so a value above the limit is held at the limit rather than refused.
    window.manualField(0)->setValue(150);
    EXPECT_DOUBLE_EQ(strand.setpoints().values().Solltemp, 150);
    window.manualField(0)->setValue(250); // beyond 200 °C
    EXPECT_DOUBLE_EQ(strand.setpoints().values().Solltemp, 200);
}

// The board is redrawn while the operator types: the text typed so far stays, decimals included.
TEST_F(LiveWindow, DecimalsTypedIntoAManualFieldAreKept) {
    window->show();
    // The window must be active, or the key clicks below would not reach the focused spin box.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // While the controller holds no order the manual fields are enabled.
    status = StatusFrame();
    // refresh() runs inside the wait because the enabled state is only taken over from the board
    // when the window is redrawn.
    ASSERT_TRUE(WaitFor([&] {
        window->refresh();
        return window->manualField(4)->isEnabled();
    }));
    QDoubleSpinBox* imax = window->manualField(4); // "I max" pos
    // The object name pins which field index 4 is, so a change in the order of the fields fails
    // here rather than testing the wrong field.
    ASSERT_EQ(imax->objectName(), "EdmaxStrompos");
    imax->setFocus();
    imax->selectAll();
    // After each key the test waits for a new status request and redraws, so the board changes
    // while "2", "," and "5" are typed one by one; Return then commits 2.5, and the field still
    // reads "2,5 mA" after a further redraw.
    for (const char* key : {"2", ",", "5"}) {
        QTest::keyClicks(imax, key);
        const int requests = int(peer.received.count("Z"));
        ASSERT_TRUE(WaitFor([&] { return peer.received.count("Z") > requests; })); // the board changes
        window->refresh();
    }
    QTest::keyClick(imax, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(s.strand->setpoints().values().MaxStrompos, 2.5);
    window->refresh();
    EXPECT_EQ(imax->text(), "2,5 mA");
}

TEST_F(Window, DoubleClickSnapshotIsSavedInTheCurrentFolder) {
    // The snapshot goes to the current folder, so the process's folder is switched to the site
    // root and switched back right after, before the checks.
    const QString old = QDir::currentPath();
    QDir::setCurrent(site.root());
    const QString file = window.ScrollBox1DblClick();
    QDir::setCurrent(old);
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("Snapshot_"));
    // A size above zero shows a file was written, not only a name returned.
    EXPECT_GT(QFileInfo(file).size(), 0);
}

// A wide, shallow board: 1920 wide, 300 high raised to the minimum of 302, the top area 266 high with
// everything in view, the traffic list below it.
TEST_F(Window, OpensAtItsSizeWithTheTopAreaInViewAndTheGroupsRoomy) {
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(1920, 302));
    auto* top = window.findChild<QScrollArea*>();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 1920, 266));
    EXPECT_FALSE(top->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(top->verticalScrollBar()->isVisible());
    // The list's top at or below 266 and its bottom at or above 302 at most place it entirely
    // under the scroll area and inside the window.
    EXPECT_GE(window.Logging->mapTo(&window, QPoint(0, 0)).y(), 266);
    EXPECT_LE(window.Logging->mapTo(&window, QPoint(0, window.Logging->height())).y(), 302);
    const QRect area(QPoint(0, 0), top->widget()->size());
    // Each group box must lie inside the scroll area's content and be at least its minimum size
    // hint, so no group is clipped or squeezed.
    for (const QGroupBox* g : window.findChildren<QGroupBox*>()) {
        const QRect r(g->mapTo(top->widget(), QPoint(0, 0)), g->size());
        EXPECT_TRUE(area.contains(r)) << g->title().toStdString();
        EXPECT_GE(g->width(), g->minimumSizeHint().width()) << g->title().toStdString();
        EXPECT_GE(g->height(), g->minimumSizeHint().height()) << g->title().toStdString();
    }
}

TEST_F(Window, ClosesWithItsPositionAndOpensThereAtTheNextStart) {
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), QPoint(strand.settings().left, strand.settings().top));
    // move() and close() must write left and top into the strand's INI section; a second Strand
    // created from the same section then places its new window at 12, 700, so the position
    // survives through the INI, not in memory.
    window.move(12, 700);
    window.close();
    EXPECT_EQ(qz::IniReadInteger("HTRB27_1", "left", 0), 12);
    EXPECT_EQ(qz::IniReadInteger("HTRB27_1", "top", 0), 700);

    Strand next;
    ASSERT_TRUE(next.create({"HTRB27_1"}));
    TFoAnlagenstatus nextWindow(next);
    nextWindow.show();
    QApplication::processEvents();
    EXPECT_EQ(nextWindow.pos(), QPoint(12, 700));
}

TEST_F(Window, ErrorPanelShowsItsTextCentredInSixteenPointsWithLineBreaks) {
    // The panel's text is parsed as HTML into a QTextDocument, so the test checks what is shown:
    // <BR> as a line break, the first block centred and its first fragment at 16 points.
    strand.showErrorPanel("Auftrag T-0001<BR>muss zuerst beendet werden");
    window.refresh();
    EXPECT_TRUE(window.Fehlerpanel->isVisibleTo(&window));
    QTextDocument shown;
    shown.setHtml(window.Fehlerpanel->text());
    EXPECT_EQ(shown.toPlainText(), "Auftrag T-0001\nmuss zuerst beendet werden");
    const QTextBlock block = shown.begin();
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(block.begin().fragment().charFormat().fontPointSize(), 16);
}

} // namespace

// The strand's alerts, read back with the live row, reach the message window: once when one begins
// (as an error) and once when it ends.
TEST(WindowAlerts, AnAlertIsShownWhenItBeginsAndWhenItEnds) {
    StrandSite s;
    // The site is started before the window and the publisher are built on its strand.
    s.start();
    TFoAnlagenstatus window(*s.strand);
    LivePublisher publisher(*s.strand,
                            {[&s] { return s.dm->databaseAvailable(); },
                             [&s]() -> htrb::fb::Connection& { return s.dm->htrbDB(); }},
                            3600 * 1000);
    // This connection is the only route from the publisher to the window: each alertNoted signal
    // ends in showAlert.
    QObject::connect(&publisher, &LivePublisher::alertNoted, &window, &TFoAnlagenstatus::showAlert);
    Exec(s.conn, "INSERT INTO ALARME (ALARMID, STRANG, ART, TEXT, BEGINN) VALUES "
                 "(1, 'HTRB27_1', 'Position', 'HTRB27_1: Position 4 abgeschaltet', CURRENT_TIMESTAMP)");
    // Publishing twice with the alert still open yields a single error line, so an alert is
    // reported once when it begins, not on every publish.
    ASSERT_TRUE(publisher.publish());
    ASSERT_TRUE(publisher.publish());
    EXPECT_EQ(s.messages.errors.filter("abgeschaltet"),
              QStringList{"Alarm: HTRB27_1: Position 4 abgeschaltet"});
    // Setting ENDE ends the alert: two more publishes give one info line with "– behoben"
    // appended, and the error count stays at one.
    Exec(s.conn, "UPDATE ALARME SET ENDE = CURRENT_TIMESTAMP WHERE ALARMID = 1");
    ASSERT_TRUE(publisher.publish());
    ASSERT_TRUE(publisher.publish());
    EXPECT_EQ(s.messages.infos.filter("abgeschaltet"),
              QStringList{"HTRB27_1: Position 4 abgeschaltet – behoben"});
    EXPECT_EQ(s.messages.errors.filter("abgeschaltet").size(), 1);
}
