/*
 * Holds an INI configuration in memory as an ordered list of sections, each an ordered list of
 * entries, so a file can be read, changed and written back with its order and comment lines
 * intact. load and loadText replace the whole content; value, hasKey and keys read it; setValue,
 * deleteKey and eraseSection edit it; text and save turn it back into CRLF text, which save
 * converts to CP-1252. Section and key lookups ignore letter case, and every key lookup skips raw
 * entries, the lines that had no "=".
 */
#include "qzlib/cp1252.h"
#include "qzlib/fil.h"
#include "qzlib/ini.h"

#include <QFile>

namespace qz {

// Linear search that returns the first section whose name matches without regard to case, or
// nullptr when none does.
MemIni::Section* MemIni::find(const QString& section) {
    for (Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

// The const overload reuses the same loop; the cast only lets it run, and callers get a const
// pointer back.
const MemIni::Section* MemIni::find(const QString& section) const {
    return const_cast<MemIni*>(this)->find(section);
}

// Old content is dropped before the file is touched, so a failed open leaves an empty
// configuration and returns false.
bool MemIni::load(const QString& fileName) {
    sections_.clear();
    QFile f(fileName);
    if (!f.exists()) return true; // an absent file is an empty configuration
    if (!f.open(QIODevice::ReadOnly)) return false;
    loadText(fromCp1252(f.readAll()));
    // A read error after opening is reported through the return value, although whatever text was
    // read has already been loaded.
    return f.error() == QFileDevice::NoError;
}

void MemIni::loadText(const QString& text) {
    sections_.clear();
    Section* current = nullptr;
    const QStringList lines = text.split(u'\n');
    // line is a copy so that the trailing CR of a CRLF file can be chopped off.
    for (QString line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty()) continue;
        // A header needs "[" first and a "]" somewhere; the name is the trimmed text between them,
        // so "[ A ] x" names section "A".
        if (t.startsWith(u'[') && t.contains(u']')) {
            const QString name = t.mid(1, t.indexOf(u']') - 1).trimmed();
            // A repeated header reopens the earlier section, so its lines are appended there and
            // no duplicate section is created.
            current = find(name);
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        // Lines before the first header belong to no section and are dropped.
        if (!current) continue;
        // Only the key is trimmed: the value keeps its spaces and any further "=", so "x= y "
        // gives " y " and "k=v=w" gives "v=w".
        const int eq = line.indexOf(u'=');
        // Lines without "=" (comments) are kept as keys without value so they survive a rewrite.
        if (eq < 0)
            current->entries.push_back({t, QString(), true});
        else
            current->entries.push_back({line.left(eq).trimmed(), line.mid(eq + 1), false});
    }
}

QString MemIni::text() const {
    QString out;
    for (const Section& s : sections_) {
        // Every section, empty or not, gets its header and a following blank line, so a loaded
        // file without blank lines gains them on the next save.
        out += u'[' + s.name + QLatin1String("]\r\n");
        for (const Entry& e : s.entries) {
            out += e.raw ? e.key : e.key + u'=' + e.value;
            out += QLatin1String("\r\n");
        }
        out += QLatin1String("\r\n");
    }
    return out;
}

bool MemIni::save(const QString& fileName) const {
    return WriteFileAtomic(fileName, toCp1252(text())).ok;
}

bool MemIni::hasSection(const QString& section) const {
    return find(section) != nullptr;
}

bool MemIni::hasKey(const QString& section, const QString& key) const {
    const Section* s = find(section);
    if (!s) return false;
    for (const Entry& e : s->entries)
        if (!e.raw && e.key.compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString MemIni::value(const QString& section, const QString& key, const QString& def) const {
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (!e.raw && e.key.compare(key, Qt::CaseInsensitive) == 0) return e.value;
    return def;
}

// A missing section is added at the end with the caller's spelling of its name; an existing key is
// updated in place, so its position in the file stays the same.
void MemIni::setValue(const QString& section, const QString& key, const QString& value) {
    Section* s = find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (Entry& e : s->entries)
        if (!e.raw && e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    s->entries.push_back({key, value, false});
}

void MemIni::eraseSection(const QString& section) {
    // Removes every section whose name matches without regard to case.
    std::erase_if(sections_,
                  [&](const Section& s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
}

void MemIni::deleteKey(const QString& section, const QString& key) {
    if (Section* s = find(section))
        std::erase_if(s->entries,
                      [&](const Entry& e) { return !e.raw && e.key.compare(key, Qt::CaseInsensitive) == 0; });
}

QStringList MemIni::sections() const {
    QStringList out;
    for (const Section& s : sections_)
        out << s.name;
    return out;
}

QStringList MemIni::keys(const QString& section) const {
    QStringList out;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (!e.raw) out << e.key;
    return out;
}

} // namespace qz
