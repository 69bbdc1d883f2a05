/*
 * Tests the language layer: decoding of quoted literals in language files, picking a language from
 * a folder, and text lookup that falls back to the caller's built-in text. Each test points the
 * one shared core at its own temporary folder through LanguageDir and leaves it with an empty
 * folder afterwards, so no language file leaks into a later test.
 */
#include <qzlib/fil.h>
#include <qzlib/lang.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qz;

namespace {
void writeLng(const QTemporaryDir& dir, const char* name, const QByteArray& body) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(body);
}

// The core is one per process; each test points it at its own folder and restores it.
struct LanguageDir {
    // Setting an empty folder on destruction leaves the core with no language, the state the next
    // test starts from.
    explicit LanguageDir(const QString& dir) { DezEzorOridiror::GetCorePolyglot().SetLanguageDir(dir); }
    ~LanguageDir() { DezEzorOridiror::GetCorePolyglot().SetLanguageDir(QString()); }
};
} // namespace

TEST(Lang, DecodeLiteral) {
    struct Case {
        const char* value;
        const char* text;
    } cases[] = {{"'Hallo'", "Hallo"},
                 {"'a'#13#10'b'", "a\r\nb"},
                 {"'it''s'", "it's"},
                 {"'x'#39", "x'"},
                 {"#65#66", "AB"},
                 {"'offen", ""},
                 {"'a' 'b'", ""},
                 {"x", ""},
                 {"#", ""},
                 {"'a'#300", ""},
                 {"ab", "ab"}};
    // Quoted pieces and #n character codes join into one text, and a doubled quote inside a piece
    // stands for one apostrophe; an unclosed quote, a blank between pieces, a lone # or a code
    // such as 300 gives an empty text.
    for (const Case& c : cases)
        EXPECT_EQ(DezEzorOridiror::DecodeLiteral(c.value), c.text) << c.value;
}

TEST(Lang, NoLanguageFileKeepsBuiltInTexts) {
    QTemporaryDir dir;
    LanguageDir use(dir.path());
    auto& core = DezEzorOridiror::GetCorePolyglot();
    // An empty folder gives zero languages and no current language, so lookups return the built-in
    // text.
    EXPECT_EQ(core.LanguageCount(), 0);
    EXPECT_EQ(core.CurrentLanguage(), "");
    EXPECT_EQ(LoadResString({64003, " läuft bereits auf diesem Rechner"}),
              " läuft bereits auf diesem Rechner");
}

TEST(Lang, FirstAvailableLanguageAndLookup) {
    QTemporaryDir dir;
    // A key may carry a suffix after an underscore; the lookup at 64859 below still finds it by
    // its number alone.
    writeLng(dir, "1033.lng",
             "[ResourceStrings]\r\n64859_SMsgDlgOK='OK pressed'#39\r\n64003=' is already running'\r\n"
             "64010_Broken='unclosed\r\n");
    LanguageDir use(dir.path());
    auto& core = DezEzorOridiror::GetCorePolyglot();
    // Only 1033.lng exists, so asking for 1031 falls back to 1033.
    core.SelectLanguage("1031");
    EXPECT_EQ(core.CurrentLanguage(), "1033") << "the first available language replaces a missing one";
    EXPECT_EQ(core.LanguageAt(0), "1033");
    EXPECT_EQ(LoadResString({64859, "OK"}), "OK pressed'");
    EXPECT_EQ(LoadResString({64003, " läuft bereits auf diesem Rechner"}), " is already running");
    // A key that is present but cannot be decoded yields an empty text, not the built-in one.
    EXPECT_EQ(LoadResString({64010, "Fehler Paramcount"}), "") << "an unclosed quote gives an empty text";
    EXPECT_EQ(LoadResString({64011, "eingebaut"}), "eingebaut");
}
