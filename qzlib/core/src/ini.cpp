/*
 * Gives every program one shared configuration file, held as an in-memory copy. Each read first
 * applies a pending UPDATE.INI. Readers fall back to their default and write that default into the
 * file when the key is missing or the stored text equals it. Each read records its value in a
 * case-insensitive variable store under "SECTION.key". ExpandVars replaces $NAME tokens with the
 * values of variables whose names contain "PATH.". Writes go to disk at once; failures keep the
 * values in memory and post one notice until a write succeeds.
 */
#include "qzlib/ini.h"

#include "inishared.h"
#include "qzlib/cp1252.h"
#include "qzlib/fil.h"
#include "qzlib/init.h"
#include "qzlib/log.h"
#include "qzlib/msg.h"
#include "qzlib/str.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <algorithm>

namespace qz {
namespace {

// This is a function-local static, created on first use and shared by every function in this file.
detail::SharedIniFile& file() {
    static detail::SharedIniFile f;
    return f;
}

struct VarEntry {
    QString name;
    QVariant value;
};
// Keyed by the upper-cased name: sorted and unique without regard to letter case.
QMap<QString, VarEntry>& vars() {
    static QMap<QString, VarEntry> v;
    return v;
}

// Applies any pending update before handing out the copy, so every read sees the updated values.
MemIni& ini() {
    IniOpen();
    return file().copy();
}

struct RawRead {
    QString section;
    QString value; // the stored text, or the default when the key is missing
    bool present;  // what the read found, so a write-back never overrules a newer value
    QString stored;
};
// The section is upper-cased for lookup, and the key is passed as given. A secret key's stored
// value is registered for log masking before it is returned.
RawRead readRaw(const QString& section, const QString& key, const QString& defText) {
    const QString s = section.toUpper();
    const MemIni& m = ini();
    const bool present = m.hasKey(s, key);
    const QString stored = present ? m.value(s, key) : QString();
    if (present && IsSecretKey(key)) AddLogSecret(stored);
    return {s, present ? stored : defText, present, stored};
}

// A configuration that cannot be written (full disk, read-only folder) never stops the program: it
// keeps what it read and its changes in memory, the old file stays whole, and the failure is shown
// once until a write succeeds again. The report is posted, as the caller may hold a lock.
bool g_writeFailureShown = false;

// Success clears the flag so the next failure is reported again. A run of failures posts only its
// first notice.
bool noteWrite(bool ok) {
    if (ok) {
        g_writeFailureShown = false;
        return true;
    }
    if (!g_writeFailureShown) {
        g_writeFailureShown = true;
        PostError(QStringLiteral("Konfiguration kann nicht gespeichert werden: %1<br>%2<br>"
                                 "Das Programm arbeitet mit den gelesenen Einstellungen weiter.")
                      .arg(QDir::toNativeSeparators(file().fileName()), file().error()));
    }
    return false;
}

// Writes a value back only when the file would change, so reads of present keys never touch the disk.
// A change that could not be written is retried with the next write or IniClose.
void writeBack(const RawRead& r, const QString& key, const QString& value) {
    // The comparison is exact and case-sensitive, so a present key holding this very text is never
    // rewritten.
    if (r.present && r.stored == value) return;
    noteWrite(file().write(detail::IniChange::writeBack(r.section, key, value, r.present, r.stored)));
}

// Writes only when the value equals the default text exactly. For example, with def 5 a missing
// key gets "5" written. A stored "7" writes nothing, and a stored "5" is stopped by writeBack.
void writeBackIfExact(const RawRead& r, const QString& key, const QString& defText) {
    if (r.value == defText) writeBack(r, key, r.value);
}

QString readText(const QString& section, const QString& key, const QString& def, bool expand) {
    RawRead r = readRaw(section, key, def);
    if (expand) r.value = ExpandVars(r.value);
    // The default is matched without regard to case. An empty default is never written back.
    if (!def.isEmpty() && r.value.compare(def, Qt::CaseInsensitive) == 0) writeBack(r, key, r.value);
    // Entries from section PATH end up as "PATH.key" and become $key tokens for ExpandVars. For
    // example, [Path] Temp=/tmp makes $TEMP expand to /tmp.
    SetVar(r.section + u'.' + key, r.value);
    return r.value;
}

QString generalFloatText(double value) {
    // Uses 15 significant digits and the configured separator, so 2.5 gives "2,5" with the default
    // comma.
    QString s = QString::number(value, 'g', 15);
    return s.replace(u'.', formats().decimalSeparator);
}

struct NamedColor {
    const char* name;
    QRgb rgb;
};
// The symbolic names the configuration files carry.
constexpr NamedColor kColors[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x800000},  {"clGreen", 0x008000},     {"clOlive", 0x808000},
    {"clNavy", 0x000080},       {"clPurple", 0x800080},  {"clTeal", 0x008080},      {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0xFF0000},     {"clLime", 0x00FF00},      {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},      {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0}, {"clCream", 0xFFFBF0},     {"clMedGray", 0xA0A0A4},
    {"clBtnFace", 0xF0F0F0},    {"clWindow", 0xFFFFFF},  {"clWindowText", 0x000000}};

// Colour numbers are 0x00BBGGRR as the configuration files hold them.
QColor colorFromNumber(qint64 n) {
    // For example, 0x0080FF gives red 255, green 128 and blue 0.
    return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
}

} // namespace

QString ColorToText(const QColor& color) {
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    // clWindow, clWindowText and clBtnFace are never written. White and black still match clWhite
    // and clBlack, which come first in the table, but 0xF0F0F0 falls through to a number.
    for (const NamedColor& c : kColors)
        if (c.rgb == rgb && QLatin1String(c.name) != QLatin1String("clWindow") &&
            QLatin1String(c.name) != QLatin1String("clWindowText") &&
            QLatin1String(c.name) != QLatin1String("clBtnFace"))
            return QString::fromLatin1(c.name);
    const quint32 bgr = quint32(color.red()) | quint32(color.green()) << 8 | quint32(color.blue()) << 16;
    // Writes "$" and eight upper-case hex digits in BGR order. For example, red 255, green 128,
    // blue 0 gives "$000080FF".
    return QStringLiteral("$%1").arg(bgr, 8, 16, QChar(u'0')).toUpper();
}

bool TextToColor(const QString& input, QColor& color) {
    const QString t = input.trimmed();
    for (const NamedColor& c : kColors)
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            color = QColor::fromRgb(c.rgb);
            return true;
        }
    bool ok = false;
    qint64 n = 0;
    // Accepts a colour name regardless of case, "$hex", "0xhex" or a decimal number. A negative
    // number or unparsable text returns false and leaves color unchanged.
    if (t.startsWith(u'$'))
        n = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = t.mid(2).toLongLong(&ok, 16);
    else
        n = t.toLongLong(&ok, 10);
    if (!ok || n < 0) return false;
    color = colorFromNumber(n);
    return true;
}

void IniReset(const QString& fileName) {
    file().reset(fileName);
}

QString IniFileName() {
    return file().fileName();
}
bool IniLoaded() {
    return file().loaded();
}
bool IniSectionExists(const QString& section) {
    return ini().hasSection(section);
}

void IniOpen() {
    ApplyPendingUpdate();
    file().copy();
}

// Every write went to disk at once; what failed then is tried now. When it fails again the copy
// stays loaded with its changes, so the program goes on with what it read and wrote.
bool IniClose() {
    // Returns true when nothing is loaded. When the flush fails, the copy stays loaded and false
    // is returned.
    if (!file().loaded()) return true;
    if (!noteWrite(file().flush())) return false;
    file().release();
    return true;
}

QString IniWriteFailure() {
    return file().error();
}

QString IniText() {
    return ini().text();
}

bool IsSecretKey(const QString& key) {
    // The word may sit anywhere in the key and in any letter case, for example "DbPasswort2".
    for (const char* word : {"passwort", "password", "kennwort"})
        if (key.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
    return false;
}

QString IniTextMasked() {
    // Masks a copy, so the file and the shared copy stay unchanged. An empty secret stays empty,
    // so a missing value remains visible.
    MemIni masked = ini();
    for (const QString& section : masked.sections())
        for (const QString& key : masked.keys(section))
            if (IsSecretKey(key) && !masked.value(section, key).isEmpty())
                masked.setValue(section, key, QString::fromLatin1(kMaskedSecret));
    return masked.text();
}

QString IniReadString(const QString& section, const QString& key, const QString& def) {
    return readText(section, key, def, false);
}

QString IniReadExpanded(const QString& section, const QString& key, const QString& def) {
    return readText(section, key, def, true);
}

QString IniReadPath(const QString& section, const QString& key, const QString& def, bool create) {
    const QString value = IniReadExpanded(section, key, def);
    // The folder is created only when create is set and the expanded path is not empty. The result
    // of mkpath is not checked.
    if (create && !value.isEmpty()) QDir().mkpath(NativePath(value));
    return value;
}

int IniReadInteger(const QString& section, const QString& key, int def) {
    const QString defText = QString::number(def);
    RawRead r = readRaw(section, key, defText);
    int result = def;
    // Unparsable stored text is treated as the default. For example, "abc" with def 5 makes
    // writeBackIfExact overwrite the key with "5".
    if (!TryParseInt(r.value, result)) {
        r.value = defText;
        result = def;
    }
    writeBackIfExact(r, key, defText);
    SetVar(r.section + u'.' + key, result);
    return result;
}

bool IniReadBool(const QString& section, const QString& key, bool def) {
    const QString defText = BoolWord(def);
    const RawRead r = readRaw(section, key, defText);
    // A write-back happens only for a missing key or for stored text equal to BoolWord(def).
    const bool result = IsTrueWord(r.value);
    writeBackIfExact(r, key, defText);
    SetVar(r.section + u'.' + key, result);
    return result;
}

double IniReadFloat(const QString& section, const QString& key, double def) {
    const QString defText = generalFloatText(def);
    const RawRead r = readRaw(section, key, defText);
    double result = def;
    // Unlike IniReadInteger, r.value keeps the unparsable text. It never equals the default text,
    // so nothing is written back and the file keeps it.
    if (!TryParseFloat(r.value, result)) result = def;
    writeBackIfExact(r, key, defText);
    SetVar(r.section + u'.' + key, result);
    return result;
}

QColor IniReadColor(const QString& section, const QString& key, const QColor& def) {
    const QString defText = ColorToText(def);
    RawRead r = readRaw(section, key, defText);
    QColor result = def;
    // An unreadable colour is replaced in the file by the default's text, as with integers. The
    // store receives the name that QColor gives the result.
    if (!TextToColor(r.value, result)) {
        r.value = defText;
        result = def;
    }
    writeBackIfExact(r, key, defText);
    SetVar(r.section + u'.' + key, result.name());
    return result;
}

QRect IniReadRect(const QString& section, const QString& key) {
    // Stored as "left,top,right,bottom", with right and bottom exclusive. For example,
    // "10,20,110,70" gives 100x50 at 10,20, which IniWriteRect writes back the same way.
    const QString v = IniReadString(section, key, QStringLiteral("0,0,0,0"));
    const int l = IntFieldOfComma(v, 1), t = IntFieldOfComma(v, 2), r = IntFieldOfComma(v, 3),
              b = IntFieldOfComma(v, 4);
    return QRect(l, t, r - l, b - t);
}

QStringList IniReadList(const QString& section, const QString& key, const QString& def) {
    return SplitCsv(IniReadString(section, key, def));
}

QString IniReadSecret(const QString& section, const QString& key, const QString& def) {
    // Nothing is written back or recorded in the variable store. The returned value is registered
    // for masking even when it is the default.
    const QString value = readRaw(section, key, def).value;
    AddLogSecret(value);
    return value;
}

bool IniWriteString(const QString& section, const QString& key, const QString& value) {
    // Opening first applies any pending update. The section is upper-cased as it is on reads.
    IniOpen();
    return noteWrite(file().write(detail::IniChange::set(section.toUpper(), key, value)));
}

bool IniWriteInteger(const QString& section, const QString& key, int value) {
    return IniWriteString(section, key, QString::number(value));
}

bool IniWriteBool(const QString& section, const QString& key, bool value) {
    return IniWriteString(section, key, BoolWord(value));
}

bool IniWriteFloat(const QString& section, const QString& key, int decimals, double value) {
    // Uses a fixed number of decimals, while the default text on reads uses 15 significant digits.
    return IniWriteString(section, key, FormatFixed(decimals, value));
}

bool IniWriteColor(const QString& section, const QString& key, const QColor& value) {
    return IniWriteString(section, key, ColorToText(value));
}

bool IniWriteRect(const QString& section, const QString& key, const QRect& r) {
    return IniWriteString(section, key,
                          QStringLiteral("%1,%2,%3,%4")
                              .arg(r.left())
                              .arg(r.top())
                              .arg(r.left() + r.width())
                              .arg(r.top() + r.height()));
}

// ---- variable store and $ expansion ----

void SetVar(const QString& name, const QVariant& value) {
    // Names differing only in case share one entry. The latest call replaces the value and keeps
    // its own spelling of the name.
    vars().insert(name.toUpper(), {name, value});
}

QVariant GetVar(const QString& name) {
    return vars().value(name.toUpper()).value;
}
bool HasVar(const QString& name) {
    return vars().contains(name.toUpper());
}
void ClearVars() {
    vars().clear();
}

QString ExpandVars(const QString& text, bool* changed) {
    if (changed) *changed = false;
    // Text without '$' is returned unchanged before any token list is built.
    if (!text.contains(u'$')) return text;
    struct Token {
        QString token, value;
    };
    std::vector<Token> tokens;
    for (auto it = vars().cbegin(); it != vars().cend(); ++it) {
        // Keys are upper-case, so "PATH.TEMP" gives "$TEMP". A name such as "XPATH.TEMP" also
        // yields "$TEMP" because the search finds "PATH." inside it.
        const int at = it.key().indexOf(QLatin1String("PATH."));
        if (at < 0) continue;
        tokens.push_back({u'$' + it.key().mid(at + 5), it.value().value.toString()});
    }
    // Longer tokens first, so $WINDOWSTEMP is never taken for $WINDOWS followed by TEMP.
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const Token& a, const Token& b) { return a.token.size() > b.token.size(); });
    QString result = text;
    // Each token is replaced once per pass; a value holding its own token ends after the last pass.
    for (int pass = 0; pass < 8 && result.contains(u'$'); ++pass) {
        const QString before = result;
        for (const Token& t : tokens) {
            if (!result.contains(u'$')) break;
            result.replace(t.token, t.value, Qt::CaseInsensitive);
        }
        if (result == before) break;
    }
    if (changed) *changed = result != text;
    return result;
}

// ---- pending UPDATE.INI ----

namespace {
QString archiveName(const QString& dir) {
    for (int n = 1;; ++n) {
        // Three digits as the archive has always had them; past 999 the number is written in full.
        const QString number = n <= 999 ? ZeroPad(n, 3) : QString::number(n);
        const QString name = JoinPath(dir, "Update_" + number + ".INI");
        if (!QFile::exists(name)) return name;
    }
}

void applyUpdateLine(MemIni& m, const QString& rawLine, QString& section) {
    QString line = rawLine.trimmed();
    // Lines that are empty, start with ';' or start with "//" are skipped. A "//" later in a line
    // cuts off everything from there.
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(QLatin1String("//"))) return;
    const int comment = line.indexOf(QLatin1String("//"));
    if (comment >= 0) line.truncate(comment);
    if (line.startsWith(QLatin1String("DEL_SECTION"), Qt::CaseInsensitive)) {
        // mid(12) skips "DEL_SECTION" and the single character after it.
        m.eraseSection(line.mid(12).trimmed());
    } else if (line.startsWith(QLatin1String("DEL_KEY"), Qt::CaseInsensitive)) {
        // The line reads "DEL_KEY section,key". mid(8) skips the command word and one character,
        // and the section must not be empty.
        const QString rest = line.mid(8).trimmed();
        const int comma = rest.indexOf(u',');
        if (comma >= 1) m.deleteKey(rest.left(comma).trimmed(), rest.mid(comma + 1).trimmed());
    } else if (line.startsWith(QLatin1String("REN_KEY"), Qt::CaseInsensitive)) {
        // The line reads "REN_KEY section,old,new". A missing old key changes nothing, and the new
        // key lands in the upper-cased section.
        const QStringList f = line.mid(8).split(u',');
        if (f.size() < 3) return;
        const QString sec = f[0].trimmed(), oldKey = f[1].trimmed(), newKey = f[2].trimmed();
        if (sec.isEmpty() || oldKey.isEmpty() || newKey.isEmpty() || !m.hasKey(sec, oldKey)) return;
        const QString value = m.value(sec, oldKey);
        m.deleteKey(sec, oldKey);
        m.setValue(sec.toUpper(), newKey, value);
    } else if (line.startsWith(u'[')) {
        const int close = line.indexOf(u']');
        // The header is upper-cased. When ']' is missing, the rest of the line becomes the section
        // name.
        section = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toUpper();
    } else {
        const int eq = line.indexOf(u'=');
        // Needs a current section and a non-empty key. The value after '=' is not trimmed.
        if (eq >= 1 && !section.isEmpty()) m.setValue(section, line.left(eq).trimmed(), line.mid(eq + 1));
    }
}
} // namespace

// Under the configuration's lock, on the file as it is on disk: one program applies the update,
// and every other program's next write starts from the updated file.
void ApplyPendingUpdate() {
    const QString configDir = paths().Configpath;
    if (configDir.isEmpty()) return;
    const QString updateFile = JoinPath(configDir, "UPDATE.INI");
    if (!QFile::exists(updateFile)) return;
    // A false return from the callback posts an error. The update is read, archived and deleted
    // before anything is applied. If any of these steps fails, nothing is applied and UPDATE.INI
    // stays for the next open.
    const bool applied = file().transact([&](MemIni& m) {
        if (!QFile::exists(updateFile)) return true; // another program applied it meanwhile
        QFile f(updateFile);
        if (!f.open(QIODevice::ReadOnly)) return false;
        // The text is decoded from code page 1252 and split on '\n'. A '\r' at a line end is
        // removed later by trimmed.
        const QStringList lines = fromCp1252(f.readAll()).split(u'\n');
        f.close();
        const QString archiveDir = JoinPath(configDir, "UPDATES");
        if (!QDir().mkpath(archiveDir) || !CopyFileExpand(updateFile, archiveName(archiveDir))) return false;
        if (!DeleteFileRetry(updateFile)) return false;
        QString section;
        for (const QString& line : lines)
            applyUpdateLine(m, line, section);
        return true;
    });
    if (!applied) PostError("Fehler beim Öffnen von " + file().fileName());
}

} // namespace qz
