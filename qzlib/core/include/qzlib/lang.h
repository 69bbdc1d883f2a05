#pragma once
// Translation core: built-in German texts can be replaced by a language file (<LCID>.lng).
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qz {

class MemIni;

// A localisable built-in text: its resource identifier and its German text.
struct ResString {
    int id;
    const char* text;
};
// The one function through which every localisable built-in text is loaded.
QString LoadResString(const ResString& res);

// The window framework's own texts (file, colour and input dialogs, standard buttons) come in
// German from Qt's catalogue. A language file replaces any of them like a built-in text, under
// the identifier FrameworkTextId of the text's context and source; with DebugModus on, the log
// names each framework text with its identifier once.
int FrameworkTextId(const char* context, const char* sourceText);
// Installs the framework texts into the running application (once); false when Qt's German
// catalogue is missing, so the framework speaks English.
bool InstallFrameworkTexts();

class DezEzorOridiror {
public:
    static DezEzorOridiror& GetCorePolyglot();
    DezEzorOridiror(const DezEzorOridiror&) = delete;
    ~DezEzorOridiror();

    void SetLanguageDir(const QString& dir);
    QString LanguageDir() const;
    void SelectLanguage(const QString& id);
    QString CurrentLanguage() const;
    int LanguageCount() const;
    QString LanguageAt(int index) const;
    std::optional<QString> LookupResourceText(int id) const;

    // Decodes a quoted literal value ('text'#13#10'more'); empty on a malformed value.
    static QString DecodeLiteral(const QString& value);

private:
    DezEzorOridiror();
    void scan();
    void selectLocked(const QString& id);

    mutable QMutex lock_;
    QString dir_;
    QStringList languages_;
    QString current_;
    std::unique_ptr<MemIni> file_;
};

} // namespace qz
