#pragma once
// Dump file of a failed insert: 143 lines, one value per line, read again by the back-fill.
#include <QString>
#include <records/messdaten.h>
#include <stdexcept>

namespace htrb::view {

struct ImportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Temppath + "F<key>-<record number>.txt".
QString DumpFileName(int auftragkey, int satznr);
// Creates the file anew (CR LF, "." as decimal separator whatever the locale). Throws ImportError
// when it cannot be written.
void WriteDumpFile(const QString& path, const TMessdaten& r);
// Reads a dump file. Throws ImportError when it cannot be read or a value is no number.
TMessdaten ReadDumpFile(const QString& path);

} // namespace htrb::view
