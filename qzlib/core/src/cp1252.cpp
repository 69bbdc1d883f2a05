/*
 * Converts between code page 1252 bytes and Qt strings in both directions. Only the 0x80..0x9F
 * block differs from Latin-1, so only that block goes through the table, and every other byte maps
 * to the code point of the same value. toCp1252 encodes one character at a time through
 * cp1252Code.
 */
#include "qzlib/cp1252.h"

#include <array>

namespace qz {
namespace {
// 0x80..0x9F of code page 1252; 0 marks the five unassigned bytes.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

QString fromCp1252(const QByteArray& bytes) {
    QString out;
    // Each byte yields exactly one character, so the string is sized once and filled through a
    // pointer.
    out.resize(bytes.size());
    QChar* d = out.data();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // An unassigned byte keeps its value so nothing is lost on a round trip.
        *d++ = (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80]) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

int cp1252Code(QChar c) {
    const char16_t u = c.unicode();
    // ASCII and 0xA0..0xFF are the same in both encodings. A zero entry in the table can never
    // match in the search below, because u below 0x80 has already returned here.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u) return 0x80 + i;
    // These are the unassigned bytes that fromCp1252 kept as they were, so they encode back to the
    // same byte.
    if (u >= 0x80 && u < 0xA0) return u;
    // No byte exists for this character, for example U+4E2D, and toCp1252 writes '?' in its place.
    return -1;
}

QByteArray toCp1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int code = cp1252Code(c);
        out.append(code < 0 ? '?' : static_cast<char>(code));
    }
    return out;
}
} // namespace qz
