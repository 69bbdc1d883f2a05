#pragma once
// The raw-data grid's layout file (Configpath/Rohdatengrid.ini): column order, widths, hidden
// columns and sorting.
#include <QString>
#include <optional>
#include <vector>

namespace htrb::view {

struct GridLayout {
    struct Column {
        QString name;
        int width = 0;
        bool hidden = false;
        bool operator==(const Column&) const = default;
    };
    std::vector<Column> columns; // in shown order
    QString sortColumn;          // empty: unsorted
    bool descending = false;
    bool operator==(const GridLayout&) const = default;
};

QString GridLayoutFileName();
bool SaveGridLayout(const QString& path, const GridLayout& layout);
// Empty when the file is missing or unreadable (the designed layout stays).
std::optional<GridLayout> LoadGridLayout(const QString& path);

} // namespace htrb::view
