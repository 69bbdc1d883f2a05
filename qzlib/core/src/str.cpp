/*
 * Collects string helpers for configuration and data files: boolean words, field splitting, CSV
 * lists, padding, parsing of numbers, dates and times, identifiers and checksums. BoolWord,
 * FieldOf, FormatFixed and ParseFloat read the shared Formats object returned by formats().
 * Changing one of its fields, as the tests do with localizedBoolean, therefore changes their
 * results for the whole process.
 */
#include "qzlib/str.h"

#include <cmath>
#include <limits>

namespace qz {

Formats& formats() {
    // A function-local static, so the process has one Formats, created on first use.
    static Formats f;
    return f;
}

namespace {
// IsTrueWord compares these after trimming and without regard to case; any other text, the empty
// string included, counts as false.
const QStringList kTrueWords = {"yes", "true", "ja",     "on",    "pass", "1",    "-1",
                                "ein", "wahr", "active", "aktiv", "IO",   "I.O.", "OK"};

// n counts from 1; n below 1 or past the last field gives an empty string, so "a;b;c" split at ';'
// gives "b" for n 2 and "" for n 4.
QString fieldBySeparator(const QString& text, QChar sep, int n) {
    if (n < 1) return {};
    const QStringList fields = text.split(sep);
    return n <= fields.size() ? fields.at(n - 1) : QString();
}

bool isIntRunChar(QChar c) {
    return c.isDigit() || c == u'+' || c == u',' || c == u'-' || c == u'.';
}

void replaceRepeatedly(QString& text, const QString& from, const QString& to) {
    while (text.contains(from))
        text.replace(from, to);
}
} // namespace

bool IsTrueWord(const QString& text) {
    const QString t = text.trimmed();
    for (const QString& w : kTrueWords)
        if (t.compare(w, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString BoolWord(bool value) {
    const Formats& f = formats();
    if (f.localizedBoolean) return value ? f.jaWord : f.neinWord;
    return value ? f.trueWord : f.falseWord;
}

int BoolToInt(bool value) {
    return value ? 1 : 0;
}
QChar BoolToChar(bool value) {
    return value ? u'1' : u'0';
}

QString FieldOf(const QString& text, int n) {
    return fieldBySeparator(text, formats().listSeparator, n);
}

// Only the leading run of digits, signs, commas and dots is parsed, so "12kg" gives 12; a run that
// toInt refuses, such as "1,5", gives 0, the same as an empty field.
int IntFieldOf(const QString& text, int n) {
    const QString field = FieldOf(text, n).trimmed();
    int len = 0;
    while (len < field.size() && isIntRunChar(field.at(len)))
        ++len;
    int value = 0;
    return TryParseInt(field.left(len), value) ? value : 0;
}

QString FieldOfChar(QChar separator, int n, const QString& text) {
    return fieldBySeparator(text, separator, n);
}

int IntFieldOfComma(const QString& text, int n) {
    int value = 0;
    return TryParseInt(fieldBySeparator(text, u',', n), value) ? value : 0;
}

// When the text starts with a quote, commas inside quotes are kept and the quote characters are
// dropped, so "a, b",c gives "a, b" and "c"; without a leading quote, every comma splits. Empty
// input gives an empty list.
QStringList SplitCsv(const QString& input) {
    QString t = input.trimmed();
    if (t.isEmpty()) return {};
    const bool quoted = t.startsWith(u'"');
    if (quoted) {
        // Spaces next to a quote are removed until none remain, so "a" , "b" becomes "a","b"
        // before splitting; such spaces inside quoted fields go too.
        while (t.contains(QLatin1String("\" ")) || t.contains(QLatin1String(" \""))) {
            t.replace(QLatin1String("\" "), QLatin1String("\""));
            t.replace(QLatin1String(" \""), QLatin1String("\""));
        }
    } else {
        // Without a leading quote, each quote-comma-quote sequence is reduced to a plain comma
        // before splitting.
        replaceRepeatedly(t, QStringLiteral("\",\""), QStringLiteral(","));
    }
    QStringList lines;
    QString line;
    bool inside = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (quoted && c == u'"') {
            inside = !inside;
        } else if (c == u',' && !(quoted && inside)) {
            lines << line;
            line.clear();
            // Only a comma in the last position ends the list early: "a,b," gives "a" and "b",
            // while "a,,b" keeps the empty middle field.
            if (i == t.size() - 1) return lines; // a trailing comma adds no empty line
        } else {
            line += c;
        }
    }
    lines << line;
    return lines;
}

// Puts each line between quotes and joins them with commas, the form SplitCsv splits back as long
// as no line holds a quote.
QString JoinQuotedCsv(const QStringList& lines) {
    QStringList quoted;
    for (const QString& l : lines)
        quoted << u'"' + l + u'"';
    return quoted.join(u',');
}

// Pads on the left with zeros to n characters, then keeps only the first n: 7 with n 3 gives
// "007", and 12345 with n 3 gives "123".
QString ZeroPad(long long value, int n) {
    return QString::number(value).rightJustified(n, u'0').left(n);
}

// Pads with spaces or cuts to exactly n characters.
QString PadRight(const QString& text, int n) {
    return text.leftJustified(n, u' ', true);
}

QString FormatFixed(int decimals, double value) {
    // QString::number always writes '.', so it is swapped for the configured separator; 3.14159
    // with 2 decimals gives "3.14" before the swap.
    QString s = QString::number(value, 'f', decimals);
    return s.replace(u'.', formats().decimalSeparator);
}

bool TryParseFloat(const QString& text, double& value) {
    try {
        value = ParseFloat(text);
        return true;
    } catch (const ConvertError&) {
        return false;
    }
}

// "Inf" and "NaN" are refused like any other text that is no number: no setting or field can
// hold them, and every caller has a default or a message for an unreadable value.
double ParseFloat(const QString& text) {
    // Empty text counts as zero, not as an error.
    if (text.isEmpty()) return 0.0;
    const QChar sep = formats().decimalSeparator;
    QString cleaned;
    // Only digits, '-', '.' and ',' survive, and both separators become the configured one;
    // letters and units vanish, so "25,0 V" keeps 25 and 0 around one separator.
    for (QChar c : text) {
        if (c == u'.' || c == u',')
            cleaned += sep;
        else if (c == u'-' || c.isDigit())
            cleaned += c;
    }
    // Convert with the process decimal separator: any other separator is an error.
    QString canonical = cleaned;
    if (sep != u'.') {
        if (canonical.contains(u'.')) throw ConvertError("'" + text.toStdString() + "' is no number");
        canonical.replace(sep, u'.');
    }
    bool ok = false;
    const double v = canonical.toDouble(&ok);
    if (!ok || !std::isfinite(v)) throw ConvertError("'" + text.toStdString() + "' is no number");
    return v;
}

QString DateTimeStamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyMMddHHmmss"));
}

QString TimeOfDayText(const QDateTime& t) {
    return t.time().toString(QStringLiteral("HH:mm:ss:zzz"));
}

QDate DateFromYmd(const QString& input) {
    const QString t = input.trimmed();
    bool allDigits = !t.isEmpty();
    for (QChar c : t)
        allDigits = allDigits && c.isDigit();
    // Text with a non-digit, empty text and all zeros give NoDate().
    if (!allDigits || t.toLongLong() == 0) return NoDate();
    QDate d;
    // Eight digits are read as yyyyMMdd and six as yyMMdd, with the year taken as 2000 plus yy;
    // any other length leaves d invalid, which also ends in NoDate().
    if (t.size() == 8)
        d = QDate(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
    else if (t.size() == 6)
        d = QDate(2000 + t.left(2).toInt(), t.mid(2, 2).toInt(), t.mid(4, 2).toInt());
    return d.isValid() ? d : NoDate();
}

QTime TimeFromHms(const QString& input) {
    const QString t = input.trimmed();
    // Only exactly six digits, HHmmss, are accepted; any other text, or an impossible time such as
    // "250000", gives midnight.
    if (t.size() != 6) return QTime(0, 0);
    for (QChar c : t)
        if (!c.isDigit()) return QTime(0, 0);
    const QTime time(t.left(2).toInt(), t.mid(2, 2).toInt(), t.mid(4, 2).toInt());
    return time.isValid() ? time : QTime(0, 0);
}

QString MakeIdent(const QString& text) {
    QString out;
    bool inTag = false;
    // Text from '<' through the next '>' is skipped. ASCII letters, digits and '_' are
    // upper-cased, '"' becomes '_', German umlauts and ß are spelled out, and every other
    // character is dropped, so "Wert <b>1</b> ä" gives "WERT1AE".
    for (QChar c : text) {
        if (inTag) {
            inTag = c != u'>';
            continue;
        }
        const char16_t u = c.unicode();
        if (u == u'<')
            inTag = true;
        else if (u < 128 && (c.isLetterOrNumber() || u == u'_'))
            out += c.toUpper();
        else if (u == u'"')
            out += u'_';
        else if (u == u'Ä' || u == u'ä')
            out += QLatin1String("AE");
        else if (u == u'Ö' || u == u'ö')
            out += QLatin1String("OE");
        else if (u == u'Ü' || u == u'ü')
            out += QLatin1String("UE");
        else if (u == u'ß')
            out += QLatin1String("SS");
    }
    return out;
}

QString ReplaceAllText(const QString& text, const QString& search, const QString& replacement) {
    // An empty search would otherwise match between every pair of characters.
    if (search.isEmpty()) return text;
    QString s = text;
    return s.replace(search, replacement, Qt::CaseInsensitive);
}

QString BitString16(quint16 value) {
    QString s;
    // Bit 0 comes first, so 5 gives "1010000000000000".
    for (int bit = 0; bit < 16; ++bit)
        s += (value >> bit) & 1 ? u'1' : u'0';
    return s;
}

bool IsNumericText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // Checks only which characters occur, not their order or count.
    for (QChar c : t)
        if (!(c.isDigit() || c == u'+' || c == u'-' || c == u',' || c == u'.')) return false;
    return true;
}

int TextChecksum(const QString& text) {
    // Position-weighted sum, folded so that swapped characters give different values.
    const QString t = text.trimmed().toUpper();
    quint32 sum = 0x5A17;
    for (int i = 0; i < t.size(); ++i) {
        // Each code is weighted by its position plus 7, so "AB" and "BA" differ; the final mask
        // keeps the returned int non-negative.
        sum = sum * 31u + static_cast<quint32>(t.at(i).unicode()) * static_cast<quint32>(i + 7);
        sum ^= sum >> 13;
    }
    return static_cast<int>(sum & 0x7FFFFFFF);
}

bool TryParseInt(const QString& text, int& value) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    // value is left untouched on failure, so a caller can preload a default into it.
    if (ok) value = v;
    return ok;
}

} // namespace qz
