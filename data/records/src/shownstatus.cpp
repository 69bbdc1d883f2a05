/*
 * The status texts plus one more entry, "Versuch beendet PC-User", built once on first call.
 */
#include "records/shownstatus.h"

#include "records/texts.h"

namespace htrb {

const QStringList& ShownStatusTexts() {
    static const QStringList texts = [] {
        QStringList list(StatusTexts().begin(), StatusTexts().end());
        list << QStringLiteral("Versuch beendet PC-User");
        return list;
    }();
    return texts;
}

} // namespace htrb
