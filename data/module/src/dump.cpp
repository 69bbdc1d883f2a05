/*
 * Turns one measurement record into a text dump with one field per line, and reads such a dump
 * back into a record. A fixed line layout, built once from the field table, sets the order and
 * number format of every line. Writing, reading and the file names in the temp directory all go
 * through it, so the layout's order is the file format itself.
 */
#include "data/dump.h"

#include "fb/error.h"

#include <QFile>
#include <QRegularExpression>
#include <qzlib/cp1252.h>
#include <qzlib/fil.h>

namespace htrb {
namespace {

// Resolves the column in the field table and appends its format; a name missing from the table
// trips the assert.
void addLine(std::vector<DumpLine>& out, const QString& name, int decimals, int width) {
    const MessField* f = FindMessField(name);
    Q_ASSERT(f);
    out.push_back({f, decimals, width});
}

// Appends one line per position with a two-digit suffix, e.g. prefix TC_ gives TC_01 up to TC_
// followed by kPositions, each with width 5.
void addPositions(std::vector<DumpLine>& out, const char* prefix, int decimals) {
    for (int i = 1; i <= kPositions; ++i)
        addLine(out, QString::fromLatin1(prefix) + QStringLiteral("%1").arg(i, 2, 10, QChar('0')), decimals,
                5);
}

std::vector<DumpLine> buildLayout() {
    std::vector<DumpLine> out;
    // Decimals -1 marks a line written as a whole number; text fields ignore decimals and width
    // because formatLine checks the kind first.
    addLine(out, "AUFTRAGKEY", -1, 0);
    addLine(out, "SATZNR", -1, 0);
    // Times carry 8 decimals, e.g. 45352.5 is written as 45352.50000000; width 10 only pads
    // shorter results and never cuts.
    addLine(out, "ZEITPUNKT", 8, 10);
    addLine(out, "ZEIT_STD", 8, 10);
    addLine(out, "STATUS", -1, 0);
    addLine(out, "EREIGNIS", -1, 0);
    addLine(out, "RegelModus", -1, 0);
    addLine(out, "Trend", -1, 0);
    addLine(out, "Einregeln", -1, 0);
    // The order of these loops is the line order of every dump file; changing it makes older dumps
    // read into the wrong fields.
    for (const char* p : {"TC_", "TCSoll_", "Td_pos_", "Td_neg_", "TJ_pos_", "TJ_neg_", "I_RRM_", "I_DRM_"})
        addPositions(out, p, 4);
    for (const char* p : {"IG_pos_", "IG_neg_", "uG_pos_", "uG_neg_", "ITrend_pos_", "ITrend_neg_"})
        addPositions(out, p, 3);
    for (const char* n :
         {"I_DRM_SUM", "I_RRM_SUM", "U_DRM", "U_RRM", "I_Mon_Pos", "I_Mon_Neg", "U_Mon_Pos", "U_Mon_Neg"})
        addLine(out, n, 4, 5);
    // The layout must have as many lines as the table has fields: 9 single lines, 14 prefixes
    // times kPositions, and 8 sums.
    Q_ASSERT(out.size() == size_t(kMessFieldCount));
    return out;
}

QString formatLine(const TMessdaten& r, const DumpLine& l) {
    if (l.field->kind == MessKind::Text) return MessText(r, *l.field);
    // The cast drops any fraction toward zero, so a Trend of true is written as 1.
    if (l.decimals < 0) return QString::number(qint64(MessNumber(r, *l.field)));
    // E.g. TC 100.12345 with 4 decimals gives 100.1235, already longer than width 5, so no spaces
    // are added.
    return QString::number(MessNumber(r, *l.field), 'f', l.decimals).rightJustified(l.width);
}

} // namespace

// Built on first use and shared by every writer and reader; initialising a static local is
// thread-safe in C++11.
const std::vector<DumpLine>& DumpLayout() {
    static const std::vector<DumpLine> layout = buildLayout();
    return layout;
}

// E.g. key 40000 and record 17 give F40000-17.txt in the given directory.
QString DumpFileName(const QString& temppath, int auftragkey, int satznr) {
    return qz::JoinPath(temppath, QStringLiteral("F%1-%2.txt").arg(auftragkey).arg(satznr));
}

// Only names of exactly the form DumpFileName builds are accepted; anything else, a .tmp suffix
// included, yields no id.
std::optional<DumpFileId> DumpFileIdOf(const QString& fileName) {
    static const QRegularExpression name(QStringLiteral("^F(\\d+)-(\\d+)\\.txt$"));
    const QRegularExpressionMatch match = name.match(fileName);
    if (!match.hasMatch()) return std::nullopt;
    bool keyOk = false, numberOk = false;
    const DumpFileId id{match.captured(1).toInt(&keyOk), match.captured(2).toInt(&numberOk)};
    // Digit runs too long for int, e.g. F99999999999-1.txt, fail toInt and are rejected rather
    // than wrapped.
    if (!keyOk || !numberOk) return std::nullopt;
    return id;
}

// The glob is looser than DumpFileIdOf, so a listed file still has to pass that check.
QStringList DumpFileFilter() {
    return {QStringLiteral("F*-*.txt")};
}

// Every line, the last one included, ends in CR LF and is encoded in Windows-1252.
QByteArray DumpText(const TMessdaten& r) {
    QByteArray out;
    for (const DumpLine& l : DumpLayout())
        out += qz::toCp1252(formatLine(r, l)) + "\r\n";
    return out;
}

bool WriteDumpFile(const QString& path, const TMessdaten& r) {
    const QByteArray text = DumpText(r);
    if (qz::WriteFileAtomic(path, text).ok) return true;
    // Not written: still safe when the same record was written there before.
    QFile f(path);
    // A failed write still counts as success if the file already holds exactly this text, so
    // dumping the same record again is harmless; different content reports false.
    return f.open(QIODevice::ReadOnly) && f.readAll() == text;
}

// Reads in layout order, so a dump only fits the layout it was written with; a missing line reads
// as empty, which fails for a number field.
TMessdaten ReadDumpFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw fb::Error(QStringLiteral("Datei nicht lesbar: ") + path);
    // Splitting on LF alone leaves a CR on each line, plus one empty piece after the final CR LF
    // that the layout never reaches.
    const QList<QByteArray> lines = f.readAll().split('\n');
    TMessdaten r;
    int n = 0;
    for (const DumpLine& l : DumpLayout()) {
        QByteArray raw = n < lines.size() ? lines[n] : QByteArray();
        if (raw.endsWith('\r')) raw.chop(1);
        const QString text = qz::fromCp1252(raw);
        // Counted before the checks so the error names the 1-based line, e.g. the tenth layout
        // line is Zeile 10.
        ++n;
        if (l.field->kind == MessKind::Text) {
            // EREIGNIS is cut to kEreignisLength characters on reading; other text fields are
            // taken whole.
            SetMessText(r, *l.field,
                        l.field->column == QLatin1String("EREIGNIS") ? text.left(kEreignisLength) : text);
            continue;
        }
        // Padding from rightJustified is trimmed before parsing; an empty or non-numeric line
        // throws with the path, line number and text.
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok); // C locale: "." as decimal separator
        if (!ok)
            throw fb::Error(QStringLiteral("%1: Zeile %2 ist keine Zahl: %3").arg(path).arg(n).arg(text));
        SetMessNumber(r, *l.field, v);
    }
    return r;
}

} // namespace htrb
