/*
 * Drives the modal question and notice dialog TFoEingabe through its real exec() path. Each test
 * schedules an action with whenOpen just before a blocking helper such as AskWarning, AskYesNo or
 * ShowNotice, and the timer fires inside the dialog's own event loop to press a key or close it.
 * The fixture sends dialog requests to ShowEingabe and clears the answerer, so each helper opens a
 * real dialog; TearDown removes the handler again. The remaining tests build the dialog directly
 * and check how its label and buttons are sized against the text and the screen.
 */
#include <htrbtest/site.h>
#include <qzlib/dialogs.h>
#include <qzlib/eingabe.h>
#include <qzlib/gui.h>
#include <qzlib/msg.h>
#include <qzlib/msgwindow.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qz;

namespace {
// Acts on the modal dialog once it is open, so the real exec() path runs without blocking the test.
void whenOpen(std::function<void(TFoEingabe*)> act) {
    // The 20 ms delay lets the blocking call that follows open its dialog first, so the lambda
    // then runs inside that dialog's event loop. act is captured by value because whenOpen returns
    // long before the timer fires.
    QTimer::singleShot(20, [act] {
        auto* d = qobject_cast<TFoEingabe*>(QApplication::activeModalWidget());
        // ASSERT_NE returns only from this lambda, so act is skipped when no TFoEingabe is the
        // active modal widget.
        ASSERT_NE(d, nullptr);
        act(d);
    });
}

struct DialogFixture : ::testing::Test {
    void SetUp() override {
        // With no answerer and ShowEingabe as handler, the Ask and Show helpers below open a real
        // dialog.
        SetDialogAnswerer({});
        SetDialogHandler(ShowEingabe);
    }
    void TearDown() override { SetDialogHandler({}); }
};
} // namespace

// Each whenOpen is scheduled right before its own blocking call, so each timer meets the dialog
// that call opened.
TEST_F(DialogFixture, EnterTakesTheDefaultButton) {
    whenOpen([](TFoEingabe* d) { QTest::keyClick(d, Qt::Key_Return); });
    EXPECT_FALSE(AskWarning("Auftrag löschen?")) << "Nein is the default of a warning";
    whenOpen([](TFoEingabe* d) { QTest::keyClick(d, Qt::Key_Return); });
    EXPECT_TRUE(AskYesNo("Alle Erfassungs/Auswerteprogramme beenden ?"));
    // Escape takes the cancel path, which answers a yes/no question with false.
    whenOpen([](TFoEingabe* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_FALSE(AskYesNo("Frage"));
}

TEST_F(DialogFixture, NoticeIgnoresEscapeAndEndsWithCloseBox) {
    whenOpen([](TFoEingabe* d) {
        EXPECT_EQ(d->windowTitle(), "Hinweis");
        EXPECT_EQ(d->OKBtn->text(), "&Weiter");
        EXPECT_FALSE(d->ESCBtn->isVisible());
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible()) << "Escape does nothing without a cancel button";
        // Closing through the window itself is the only way out of a notice, and ShowNotice
        // returns once it happens.
        d->close();
    });
    ShowNotice("Datei<BR>konnte nicht gelöscht werden");
    // After ShowNotice returns, no dialog is current any more.
    EXPECT_EQ(TFoEingabe::current(), nullptr);
}

TEST_F(DialogFixture, LayoutFitsTextAndScreen) {
    TFoEingabe two(DialogKind::Warning, "Achtung", "erste Zeile\r\nzweite Zeile");
    // The "\r\n" line end in the text becomes <BR> in the label's rich text.
    EXPECT_TRUE(two.Label1->text().contains("erste Zeile<BR>zweite Zeile"));
    two.show();
    EXPECT_EQ(TFoEingabe::current(), &two);
    // A warning shows its sign, and the label starts to the right of it at x 80.
    EXPECT_EQ(two.Label1->x(), 80);
    EXPECT_TRUE(two.Warnschild->isVisible());
    // The width leaves room for both buttons side by side plus 30 px, and the OK button ends at
    // least 10 px above the bottom edge.
    EXPECT_GE(two.width(), two.ESCBtn->x() + two.ESCBtn->width() + two.OKBtn->width() + 30);
    EXPECT_LE(two.OKBtn->geometry().bottom(), two.height() - 10);

    // A message shown while the question is open stays behind it.
    SetMessageSink(nullptr);
    // With the sink cleared and the GUI services installed, ShowError goes to the message window
    // TFoMsg.
    InstallGuiServices();
    ShowError("Hinter der Frage");
    QCoreApplication::processEvents(); // messages are shown from the event loop
    EXPECT_EQ(TFoEingabe::current(), &two);
    TFoMsg::existing()->hideMessage();
    two.close();

    // Two lines of 400 characters each make the dialog as wide as it can get. It is moved to the
    // bottom-right corner before show, so it only stays on screen if showing it pulls the frame
    // back inside.
    QString longText(400, u'x');
    TFoEingabe wide(DialogKind::YesNo, "Frage", longText + "<BR>" + longText);
    wide.move(QGuiApplication::primaryScreen()->geometry().bottomRight());
    wide.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE(wide.frameGeometry().right(), screen.right());
    EXPECT_LE(wide.frameGeometry().bottom(), screen.bottom());
    EXPECT_GE(wide.frameGeometry().left(), screen.left());
    SetMessageSink(nullptr);
}

TEST_F(DialogFixture, NoticeShowsALongTextWholeAndWrapped) {
    const QString texts[] = {
        "Bitte einen Wert eingeben. Erlaubt sind Werte von 0 % bis 100 %, eingegeben wurde 150 %.",
        "Auftrag HTRB-2026-0042 261214162204 nicht gefunden (umbenannt oder gelöscht).<BR>"
        "Die Liste der Aufträge ist neu gelesen.",
        QString("Ein sehr langer Hinweis ohne Zeilenumbruch, der breiter ist als der halbe Bildschirm. ")
            .repeated(8)};
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QString& text : texts) {
        // Failures are tagged with the first 30 characters of the text being checked.
        SCOPED_TRACE(text.left(30).toStdString());
        TFoEingabe box(DialogKind::Notice, "Hinweis", text);
        box.show();
        QLabel* label = box.Label1;
        // The label is large enough for its text at the width it got, and lies inside the box.
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed);
        // A label that does not wrap must also be as wide as its single line.
        if (!label->wordWrap()) {
            EXPECT_GE(label->width(), label->sizeHint().width());
        }
        EXPECT_LE(label->geometry().right(), box.width() - 10);
        EXPECT_LE(label->geometry().bottom(), box.OKBtn->y()) << "the button is below the last line";
        // Even the long repeated text must not make the box wider than the available screen width.
        EXPECT_LE(box.width(), screen.width());
        box.close();
    }
}
