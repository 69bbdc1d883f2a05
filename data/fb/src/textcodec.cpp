/*
 * Converts between QString and the Windows-1252 code page, one character per byte. Bytes below
 * 0x80 and from 0xA0 to 0xFF equal their code points; the 32 bytes between take their characters
 * from kHigh in both directions.
 */
#include "fb/textcodec.h"

namespace htrb::fb {
namespace {
// Unicode of the bytes 0x80 … 0x9F; 0 where the code page has no character.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char encode(QChar c) {
    const char16_t u = c.unicode();
    // Any other character becomes '?'; the u != 0 test keeps kHigh's empty slots from matching,
    // while U+0000 already leaves through the first test.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return char(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u && u != 0) return char(0x80 + i);
    return '?';
}
} // namespace

QByteArray ToWin1252(const QString& text) {
    QByteArray out;
    out.resize(text.size());
    // Works per UTF-16 unit, so a character outside the basic plane (two surrogates) becomes two
    // '?' bytes.
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = encode(text[i]);
    return out;
}

QString FromWin1252(const char* data, int length) {
    QString out;
    out.resize(length);
    for (int i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        const char16_t u = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
        // A byte whose slot in kHigh is 0 keeps its own value, e.g. 0x81 becomes U+0081, so no
        // byte turns into NUL.
        out[i] = QChar(u ? u : char16_t(b));
    }
    return out;
}

} // namespace htrb::fb
