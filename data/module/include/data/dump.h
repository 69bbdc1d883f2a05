#pragma once
// Dump file of a measurement record whose insert failed: 143 lines, one value per line, read
// again by the back-fill. Windows-1252, CR LF, "." as decimal separator whatever the locale.
#include "records/messdaten.h"
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace htrb {

struct DumpLine {
    const MessField* field;
    int decimals; // -1: integer or text as is
    int width;    // minimum width, right-aligned
};
// The 143 lines in file order.
const std::vector<DumpLine>& DumpLayout();

QString DumpFileName(const QString& temppath, int auftragkey, int satznr); // Temppath/F<key>-<satz>.txt
// The order key and record number a file name (without folder) carries; none for another file.
struct DumpFileId {
    int auftragkey = 0;
    int satznr = 0;
};
std::optional<DumpFileId> DumpFileIdOf(const QString& fileName);
// The name filter that lists a folder's dump files (with some others DumpFileIdOf sorts out).
QStringList DumpFileFilter();
QByteArray DumpText(const TMessdaten& r);
// Written under a temporary name, synced and renamed, or not at all: never a part of a file. True
// when a complete copy of the record is in the file (written now or found there unchanged).
bool WriteDumpFile(const QString& path, const TMessdaten& r);
// Reads a dump file back; throws fb::Error naming the line that is no number.
TMessdaten ReadDumpFile(const QString& path);

} // namespace htrb
