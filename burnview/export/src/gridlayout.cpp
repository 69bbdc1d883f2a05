/*
 * Saves a grid layout (sort column, sort direction, and name, width and hidden flag of each
 * column) to an INI file through qz::MemIni, and reads it back. The column entries live in their
 * own section, apart from the sort settings.
 */
#include "view/gridlayout.h"

#include <QFile>
#include <qzlib/cp1252.h>
#include <qzlib/fil.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>

namespace htrb::view {
namespace {
const QString kSection = QStringLiteral("Rohdatengrid");
const QString kColumns = QStringLiteral("Spalten");
} // namespace

QString GridLayoutFileName() {
    return qz::JoinPath(qz::paths().Configpath, QStringLiteral("Rohdatengrid.ini"));
}

bool SaveGridLayout(const QString& path, const GridLayout& layout) {
    qz::MemIni ini;
    // LoadGridLayout does not read Anzahl; the column count on loading comes from the keys of the
    // column section.
    ini.setValue(kSection, QStringLiteral("Anzahl"), QString::number(layout.columns.size()));
    ini.setValue(kSection, QStringLiteral("Sortierung"), layout.sortColumn);
    ini.setValue(kSection, QStringLiteral("Absteigend"), layout.descending ? "1" : "0");
    for (size_t i = 0; i < layout.columns.size(); ++i) {
        const auto& c = layout.columns[i];
        // Keys are numbered from 1 and padded to three digits ("Spalte001"). Each value is
        // "name,width,hidden", for example "Temp,80,0".
        ini.setValue(kColumns, QStringLiteral("Spalte%1").arg(i + 1, 3, 10, QChar(u'0')),
                     QStringLiteral("%1,%2,%3").arg(c.name).arg(c.width).arg(c.hidden ? 1 : 0));
    }
    return ini.save(path);
}

std::optional<GridLayout> LoadGridLayout(const QString& path) {
    qz::MemIni ini;
    // A missing file, a failed load or a missing column section all give no layout.
    if (!QFile::exists(path) || !ini.load(path) || !ini.hasSection(kColumns)) return std::nullopt;
    GridLayout layout;
    layout.sortColumn = ini.value(kSection, QStringLiteral("Sortierung"));
    layout.descending = ini.value(kSection, QStringLiteral("Absteigend")) == QLatin1String("1");
    for (const QString& key : ini.keys(kColumns)) {
        const QStringList parts = ini.value(kColumns, key).split(u',');
        // An entry that does not split into exactly three parts rejects the whole layout, so a
        // name containing a comma fails here. A width that is not a number becomes 0 through
        // toInt.
        if (parts.size() != 3) return std::nullopt;
        layout.columns.push_back(
            {parts[0].trimmed(), parts[1].toInt(), parts[2].trimmed() == QLatin1String("1")});
    }
    return layout;
}

} // namespace htrb::view
