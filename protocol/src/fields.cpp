/*
 * Lexical layer of the link: FieldList splits a frame body at every comma into 1-based fields, and
 * the free functions read one field as an integer, a date-time or text, or convert between
 * Windows-1252 bytes and QString. Each reader turns unreadable input into a fixed fallback (0,
 * NoDate(), midnight) instead of an error.
 */
#include "protocol/fields.h"

#include <array>
#include <charconv>
#include <limits>

namespace protocol {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArrayView trimmed(QByteArrayView s) {
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ',' || c == '.';
}

bool allDigits(QByteArrayView s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Two-digit number at pos, -1 when not two digits.
int twoDigits(QByteArrayView s, qsizetype pos) {
    const char a = s[pos], b = s[pos + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

QDate dateOf(QByteArrayView s) {
    // Empty, all-zero and non-digit texts read as no date; 8 digits are yyyymmdd, 6 digits yymmdd
    // in the 2000s, e.g. "991231" gives 31.12.2099.
    if (s.isEmpty() || s == "0" || s == "000000" || s == "00000000" || !allDigits(s)) return NoDate();
    int year;
    qsizetype rest;
    if (s.size() == 8) {
        year = twoDigits(s, 0) * 100 + twoDigits(s, 2);
        rest = 4;
    } else if (s.size() == 6) {
        year = 2000 + twoDigits(s, 0);
        rest = 2;
    } else {
        return NoDate();
    }
    // A month or day out of range, e.g. "241301", makes an invalid QDate and falls back to
    // NoDate().
    const QDate d(year, twoDigits(s, rest), twoDigits(s, rest + 2));
    return d.isValid() ? d : NoDate();
}

QTime timeOf(QByteArrayView s) {
    // Anything but six digits, or an impossible time such as "256000", reads as midnight.
    if (s.size() != 6 || !allDigits(s)) return QTime(0, 0);
    const QTime t(twoDigits(s, 0), twoDigits(s, 2), twoDigits(s, 4));
    return t.isValid() ? t : QTime(0, 0);
}

// Windows-1252 code points of the bytes 0x80..0x9F; the undefined ones stay as their Latin-1 value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

int IntField(QByteArrayView field) {
    const QByteArrayView t = trimmed(field);
    qsizetype run = 0;
    // Only the leading run of digits, signs, commas and points counts: " 42x" reads 42, but "12.5"
    // reads 0 because from_chars stops at the point and the whole run must be consumed;
    // out-of-range values also read 0.
    while (run < t.size() && isNumberChar(t[run]))
        ++run;
    QByteArrayView digits = t.first(run);
    // from_chars accepts no leading '+', so it is dropped; "+-5" keeps it and reads 0.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits = digits.sliced(1);
    if (digits.isEmpty()) return 0;
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

QDateTime DateTimeField(QByteArrayView field) {
    // The last six characters are hhmmss and the rest the date: "991231235900" splits into
    // "991231" and "235900"; six or fewer characters have no date part.
    const qsizetype split = field.size() > 6 ? field.size() - 6 : 0;
    return QDateTime(dateOf(field.first(split)), timeOf(field.sliced(split)));
}

QString TextField(QByteArrayView field) {
    return FromCp1252(field);
}

// Every comma starts a new field, so an empty body gives one empty field and a trailing comma an
// empty last field.
FieldList::FieldList(QByteArrayView body) {
    fields_.reserve(160);
    qsizetype start = 0;
    for (;;) {
        const qsizetype comma = body.indexOf(',', start);
        if (comma < 0) {
            fields_.push_back(body.sliced(start));
            break;
        }
        fields_.push_back(body.sliced(start, comma - start));
        start = comma + 1;
    }
}

QByteArrayView FieldList::at(int number) const {
    if (number < 1 || number > count()) return {};
    return fields_[number - 1];
}

QString FromCp1252(QByteArrayView bytes) {
    // One QChar per byte, so the text length equals the byte count.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b));
    }
    return text;
}

QByteArray ToCp1252(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        char out = '?';
        // ASCII and 0xA0–0xFF map to themselves; other characters are looked up in the table, and
        // any without a byte there become '?'.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out = char(u);
        } else {
            for (int i = 0; i < 32; ++i)
                if (kHighControls[i] == u) out = char(0x80 + i);
        }
        bytes.append(out);
    }
    return bytes;
}

} // namespace protocol
