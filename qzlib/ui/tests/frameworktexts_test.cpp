// The window framework's own dialogs in German, and a language file that replaces one of their
// texts as it replaces the program's built-in texts.
#include <qzlib/lang.h>

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qz;

namespace {

// Collects the text of every button in every QDialogButtonBox of the dialog, with mnemonic
// ampersands removed. Sorting makes the comparisons independent of the order in which the boxes
// lay out their buttons.
QStringList buttonTexts(QWidget* dialog) {
    QStringList texts;
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            texts << b->text().remove(u'&');
    texts.sort();
    return texts;
}

} // namespace

TEST(FrameworkTexts, FileColourAndPasswordDialogsSpeakGerman) {
    ASSERT_TRUE(InstallFrameworkTexts()) << "Qt's German catalogue (qt6-translations-l10n) is missing";
    QFileDialog save(nullptr, "Export");
    // The non-native Qt dialog is used so its labels and buttons exist as child widgets that
    // findChild can reach.
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    // lookInLabel is the object name of the file dialog's "Look in" label.
    auto* lookIn = save.findChild<QLabel*>("lookInLabel");
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), "Suchen in:");
    EXPECT_EQ(buttonTexts(&save), (QStringList{"Abbrechen", "Speichern"}));

    QColorDialog colour;
    colour.setOption(QColorDialog::DontUseNativeDialog);
    EXPECT_EQ(buttonTexts(&colour), (QStringList{"Abbrechen", "OK"}));

    QInputDialog password;
    password.setTextEchoMode(QLineEdit::Password);
    // The dialog is shown so it has built its widgets before its buttons are looked up.
    password.show();
    EXPECT_EQ(buttonTexts(&password), (QStringList{"Abbrechen", "OK"}));
}

TEST(FrameworkTexts, ALanguageFileReplacesAFrameworkText) {
    ASSERT_TRUE(InstallFrameworkTexts());
    QTemporaryDir dir;
    QFile lng(dir.filePath("1031.lng"));
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
    // The language file holds one entry in section ResourceStrings. Its key is the framework
    // text's identifier followed by _Abbrechen, and it sets that text to Verwerfen. The file is
    // written as Latin-1 with "\r\n" line ends.
    lng.write(QStringLiteral("[ResourceStrings]\r\n%1_Abbrechen='Verwerfen'\r\n")
                  .arg(FrameworkTextId("QPlatformTheme", "Cancel"))
                  .toLatin1());
    lng.close();
    auto& core = DezEzorOridiror::GetCorePolyglot();
    core.SetLanguageDir(dir.path());
    // After language 1031 is selected from that directory, the colour dialog's Cancel button reads
    // Verwerfen, while OK keeps its German text.
    core.SelectLanguage("1031");
    QColorDialog colour;
    colour.setOption(QColorDialog::DontUseNativeDialog);
    EXPECT_EQ(buttonTexts(&colour), (QStringList{"OK", "Verwerfen"}));
    // Resetting the language directory keeps later tests from reading the temporary file, which is
    // removed when dir goes out of scope.
    core.SetLanguageDir(QString());
}

// The identifier depends on both the context and the text: the same pair gives the same number,
// and a change in either gives a different one.
TEST(FrameworkTexts, IdentifiersAreStableAndApart) {
    EXPECT_EQ(FrameworkTextId("QPlatformTheme", "Cancel"), FrameworkTextId("QPlatformTheme", "Cancel"));
    EXPECT_NE(FrameworkTextId("QPlatformTheme", "Cancel"), FrameworkTextId("QPlatformTheme", "OK"));
    EXPECT_NE(FrameworkTextId("QFileDialog", "Save"), FrameworkTextId("QPlatformTheme", "Save"));
    EXPECT_GE(FrameworkTextId("QFileDialog", "Look in:"), 1000000) << "apart from the built-in texts";
}
