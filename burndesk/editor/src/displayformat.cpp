#include "burndesk/displayformat.h"

#include "records/texts.h"

#include <qzlib/str.h>

namespace htrb::desk {

NumberPattern ParseNumberPattern(const QString& pattern) {
    const QString section = pattern.section(u';', 0, 0);
    NumberPattern p;
    int i = 0;
    bool afterPoint = false;
    for (; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'.')
            afterPoint = true;
        else if (c == u'0' || c == u'#')
            p.decimals += afterPoint ? 1 : 0;
        else if (c != u',')
            break;
    }
    p.unit = section.mid(i);
    return p;
}

QString FormatNumber(const QString& pattern, double value) {
    const NumberPattern p = ParseNumberPattern(pattern);
    QString text = QString::number(value, 'f', p.decimals);
    text.replace(u'.', qz::formats().decimalSeparator);
    return text + p.unit;
}

QString ControlModeDisplay(const QVariant& value) {
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (value.isNull() || !ok) return {};
    for (int mode = 0; mode < int(ControlModeTexts().size()); ++mode)
        if (number == mode) return ControlModeTexts()[mode];
    return value.toString().trimmed();
}

} // namespace htrb::desk
