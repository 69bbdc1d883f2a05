#pragma once
// KALMERON.INI: the one configuration file every program reads its settings from (QZLIB_INI).
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace qz {

// In-memory INI file: case-insensitive sections and keys, order kept, written back as a whole.
class MemIni {
public:
    bool load(const QString& fileName); // false when the file cannot be read
    void loadText(const QString& text);
    // Atomic (temporary file, then rename) so a crash never leaves a truncated file.
    bool save(const QString& fileName) const;
    QString text() const;

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& def = {}) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);
    QStringList sections() const;
    QStringList keys(const QString& section) const;

private:
    struct Entry {
        QString key, value;
        bool raw = false; // a line without "=", kept so it survives a rewrite
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;
    std::vector<Section> sections_;
};

// Configuration operations. Sections are upper-cased; a missing key is written back with its default.
void IniOpen();
// Writes what is not on disk yet and forgets the copy. False (reported once, see IniWriteFailure):
// the copy stays with its changes.
bool IniClose();
bool IniLoaded();
QString IniFileName();
bool IniSectionExists(const QString& section);
QString IniReadString(const QString& section, const QString& key, const QString& def);
QString IniReadExpanded(const QString& section, const QString& key, const QString& def);
QString IniReadPath(const QString& section, const QString& key, const QString& def, bool create);
int IniReadInteger(const QString& section, const QString& key, int def);
bool IniReadBool(const QString& section, const QString& key, bool def);
double IniReadFloat(const QString& section, const QString& key, double def);
QColor IniReadColor(const QString& section, const QString& key, const QColor& def);
QRect IniReadRect(const QString& section, const QString& key);
QStringList IniReadList(const QString& section, const QString& key, const QString& def);
// A secret (a password): read without writing the default back and without entering the variable store,
// so it never lands in the file, a configuration snapshot or a log unless an operator put it there.
QString IniReadSecret(const QString& section, const QString& key, const QString& def);
// Writes take effect in the copy at once. False: the file could not be written (the old file stays
// whole, the change is kept and tried again with the next write); the first failure is shown once.
bool IniWriteString(const QString& section, const QString& key, const QString& value);
bool IniWriteInteger(const QString& section, const QString& key, int value);
bool IniWriteBool(const QString& section, const QString& key, bool value);
bool IniWriteFloat(const QString& section, const QString& key, int decimals, double value);
bool IniWriteColor(const QString& section, const QString& key, const QColor& value);
bool IniWriteRect(const QString& section, const QString& key, const QRect& value);
// Why the last write of the configuration failed; empty when it succeeded.
QString IniWriteFailure();
// Raw access without the read rule.
QString IniText();
// The whole configuration with the value of every secret key masked, for snapshots and logs.
QString IniTextMasked();
// Keys that hold a password (or a check value of one): never copied in the clear.
bool IsSecretKey(const QString& key);
inline constexpr char kMaskedSecret[] = "********";

// Colour text as the configuration holds it ("clRed", "$00FF00FF", or a number).
QString ColorToText(const QColor& color);
bool TextToColor(const QString& text, QColor& color);

// Variable store: names compared case-insensitively, sorted by name.
void SetVar(const QString& name, const QVariant& value);
QVariant GetVar(const QString& name);
bool HasVar(const QString& name);
void ClearVars();
// `$` expansion of path tokens. Each token is replaced once per pass, at most a bounded number
// of passes, so a value holding its own token cannot loop.
QString ExpandVars(const QString& text, bool* changed = nullptr);

// Applies Configpath/UPDATE.INI when present (part of IniOpen).
void ApplyPendingUpdate();

// Test support: forget the loaded configuration and point it at a file.
void IniReset(const QString& fileName);

} // namespace qz
