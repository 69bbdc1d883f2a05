/*
 * Keeps a directory of .lng files, the language ids found there (their base names) and the loaded
 * file of the selected language, all under lock_. LookupResourceText finds a number in the
 * ResourceStrings section and decodes its quoted literal value; LoadResString prefers that text
 * over the built-in one. FrameworkTranslator, once installed into Qt, sends every Qt text through
 * the same lookup under a hashed id and falls back to Qt's German translations. Changing the
 * directory rescans it and selects the previous language again, or the first found.
 */
#include "qzlib/lang.h"

#include "qzlib/fil.h"
#include "qzlib/ini.h"
#include "qzlib/init.h"
#include "qzlib/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSet>
#include <QTranslator>

namespace qz {

// One shared instance, built on first use; its constructor runs the default directory and language
// selection.
DezEzorOridiror& DezEzorOridiror::GetCorePolyglot() {
    static DezEzorOridiror core;
    return core;
}

DezEzorOridiror::DezEzorOridiror() {
    SetLanguageDir(QStringLiteral(".\\Resource\\"));
    // If "1031.lng" is not in the directory, SelectLanguage falls back to the first language
    // found.
    SelectLanguage(QStringLiteral("1031"));
}

DezEzorOridiror::~DezEzorOridiror() = default;

void DezEzorOridiror::SetLanguageDir(const QString& dir) {
    QString d = dir;
    // A separator is appended so that dir_ + id + ".lng" forms a path, e.g. "Lang" becomes
    // "Lang\".
    if (!d.isEmpty() && !d.endsWith(u'\\') && !d.endsWith(u'/')) d += u'\\';
    QString previous;
    {
        QMutexLocker lock(&lock_);
        // The same non-empty directory, compared case-insensitively, changes nothing; an empty
        // directory always goes on and clears the list.
        if (!d.isEmpty() && d.compare(dir_, Qt::CaseInsensitive) == 0) return;
        dir_ = d;
        // scan clears current_, so the language is taken before it; SelectLanguage locks lock_
        // itself and therefore runs after this block.
        previous = current_;
        scan();
    }
    SelectLanguage(previous);
}

QString DezEzorOridiror::LanguageDir() const {
    QMutexLocker lock(&lock_);
    return dir_;
}

void DezEzorOridiror::scan() {
    current_.clear();
    file_.reset();
    languages_.clear();
    if (dir_.isEmpty()) return;
    const QDir d(NativePath(dir_));
    // Lists the *.lng files sorted by name, hidden and system files included; the part before the
    // last suffix is the id, e.g. "1031.lng" gives "1031".
    const auto files =
        d.entryInfoList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& f : files)
        languages_ << f.completeBaseName();
}

void DezEzorOridiror::SelectLanguage(const QString& id) {
    QMutexLocker lock(&lock_);
    selectLocked(id);
    // An unknown or empty id leaves no language while files exist, so the first listed one is
    // selected.
    if (current_.isEmpty() && !languages_.isEmpty()) selectLocked(languages_.first());
}

void DezEzorOridiror::selectLocked(const QString& id) {
    // Both an unchanged id and an empty id with nothing selected return here.
    if (id.compare(current_, Qt::CaseInsensitive) == 0) return;
    // An id not in the list is ignored and the current language stays; an empty id goes on and
    // clears the selection.
    if (!id.isEmpty() && !languages_.contains(id, Qt::CaseInsensitive)) return;
    current_ = id;
    file_.reset();
    const QString fileName = NativePath(dir_ + id + QStringLiteral(".lng"));
    // A listed file that has gone since the scan leaves current_ set but file_ empty, so every
    // lookup returns nothing.
    if (!id.isEmpty() && QFileInfo::exists(fileName)) {
        file_ = std::make_unique<MemIni>();
        file_->load(fileName);
    }
}

QString DezEzorOridiror::CurrentLanguage() const {
    QMutexLocker lock(&lock_);
    return current_;
}

int DezEzorOridiror::LanguageCount() const {
    QMutexLocker lock(&lock_);
    return int(languages_.size());
}

QString DezEzorOridiror::LanguageAt(int index) const {
    QMutexLocker lock(&lock_);
    // An index out of range gives an empty string.
    return languages_.value(index);
}

std::optional<QString> DezEzorOridiror::LookupResourceText(int id) const {
    QMutexLocker lock(&lock_);
    if (!file_) return std::nullopt;
    const QString wanted = QString::number(id);
    // Scans the keys on each call; "123" and "123_Name" both match id 123, and the first match
    // wins.
    for (const QString& key : file_->keys(QStringLiteral("ResourceStrings"))) {
        const int underscore = key.indexOf(u'_');
        if ((underscore < 0 ? key : key.left(underscore)).trimmed() == wanted)
            return DecodeLiteral(file_->value(QStringLiteral("ResourceStrings"), key));
    }
    return std::nullopt;
}

QString DezEzorOridiror::DecodeLiteral(const QString& input) {
    const QString v = input.trimmed();
    // Values of under two characters give an empty string.
    if (v.size() < 2) return {};
    QString out;
    int i = 0;
    // Joins quoted pieces, #codes and plain characters, e.g. 'Ab'#13#10'c' gives "Ab", CR, LF,
    // "c", and "Hallo" stays "Hallo".
    while (i < v.size()) {
        const QChar c = v.at(i);
        if (c == u'\'') {
            // quoted piece: '' stands for one quote
            ++i;
            bool closed = false;
            while (i < v.size()) {
                if (v.at(i) == u'\'') {
                    if (i + 1 < v.size() && v.at(i + 1) == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                out += v.at(i++);
            }
            if (!closed) return {};
            // After a closing quote only "#" or the end may follow, so "'a' 'b'" gives an empty
            // string.
            if (i < v.size() && v.at(i) != u'#') return {};
        } else if (c == u'#') {
            ++i;
            const int start = i;
            while (i < v.size() && v.at(i).isDigit())
                ++i;
            // "#" without digits or with a code beyond one byte makes the whole value invalid.
            const int code = v.mid(start, i - start).toInt();
            if (i == start || code > 255) return {};
            out += QChar(code);
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString LoadResString(const ResString& res) {
    // The text from the selected .lng file wins; otherwise the built-in text, cut to 1023
    // characters.
    if (auto text = DezEzorOridiror::GetCorePolyglot().LookupResourceText(res.id)) return *text;
    return QString::fromUtf8(res.text).left(1023);
}

// ---------------------------------------------------------------------------------------------
int FrameworkTextId(const char* context, const char* sourceText) {
    // FNV-1a over "context|source": stable across builds and platforms, above the built-in texts.
    quint32 h = 2166136261u;
    auto add = [&h](const char* s) {
        for (; s && *s; ++s)
            h = (h ^ quint8(*s)) * 16777619u;
    };
    add(context);
    add("|");
    add(sourceText);
    // The result lies between 1000000 and 2000999999, which fits in an int.
    return int(1000000 + h % 2000000000u);
}

namespace {

class FrameworkTranslator : public QTranslator {
public:
    bool loadGerman() {
        return german_.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
    // Reports itself as not empty, so Qt consults it even when no German translations were loaded.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        const int id = FrameworkTextId(context, sourceText);
        // In debug mode each id is logged once, with its context and source text.
        if (program().DebugModus) nameOnce(id, context, sourceText);
        if (auto replaced = DezEzorOridiror::GetCorePolyglot().LookupResourceText(id)) return *replaced;
        // Without a .lng entry, Qt's German translation is used.
        return german_.translate(context, sourceText, disambiguation, n);
    }

private:
    void nameOnce(int id, const char* context, const char* sourceText) const {
        // translate is const and may run on several threads, so the set of logged ids is mutable
        // and guarded by its own mutex.
        QMutexLocker lock(&namedLock_);
        if (named_.contains(id)) return;
        named_.insert(id);
        LogText(QStringLiteral("LNG"), QStringLiteral("%1 %2: %3")
                                           .arg(id)
                                           .arg(QString::fromUtf8(context), QString::fromUtf8(sourceText)));
    }
    QTranslator german_;
    mutable QMutex namedLock_;
    mutable QSet<int> named_;
};

} // namespace

bool InstallFrameworkTexts() {
    static FrameworkTranslator* installed = nullptr;
    // A later call returns true without looking again at whether the German texts loaded.
    if (installed) return true;
    auto* translator = new FrameworkTranslator;
    const bool german = translator->loadGerman();
    if (!german)
        LogText(QStringLiteral("LNG"), QStringLiteral("Deutsche Texte von Qt fehlen (qtbase_de.qm)"));
    // Parented to the application object, so it is deleted with it.
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator);
    installed = translator;
    // The translator is installed either way; the result only says whether Qt's German texts were
    // found.
    return german;
}

} // namespace qz
