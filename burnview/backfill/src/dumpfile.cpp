#include "view/dumpfile.h"

#include <data/dump.h>
#include <fb/error.h>
#include <qzlib/init.h>

namespace htrb::view {

// The file format belongs to the data layer; the back-fill only turns its failures into ImportError.

QString DumpFileName(int auftragkey, int satznr) {
    return htrb::DumpFileName(qz::paths().Temppath, auftragkey, satznr);
}

void WriteDumpFile(const QString& path, const TMessdaten& r) {
    if (!htrb::WriteDumpFile(path, r))
        throw ImportError(QStringLiteral("Datei %1 nicht schreibbar").arg(path).toStdString());
}

TMessdaten ReadDumpFile(const QString& path) {
    try {
        return htrb::ReadDumpFile(path);
    } catch (const fb::Error& e) {
        throw ImportError(e.serverText().toStdString());
    }
}

} // namespace htrb::view
