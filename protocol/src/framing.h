#pragma once
// Shared by the encoders of answer frames.
#include "protocol/fields.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace protocol::detail {

// Text for a field: separators and terminators would break the frame, so they become blanks.
inline QByteArray FieldText(const QString& text) {
    QByteArray bytes = ToCp1252(text);
    for (char& c : bytes)
        if (c == ',' || c == '#' || c == ';') c = ' ';
    return bytes;
}

inline QByteArray JoinFrame(char letter, const std::vector<QByteArray>& fields) {
    QByteArray frame(1, letter);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) frame.append(',');
        frame.append(fields[i]);
    }
    frame.append('#');
    return frame;
}

} // namespace protocol::detail
