#pragma once
// "nachtragen": re-entering measurement records that missed the database.
#include <QString>
#include <data/dmhtrb.h>
#include <protocol/names.h>

namespace htrb::view {

struct ImportSummary {
    int stored = 0;  // records the database took
    int failed = 0;  // records whose insert failed
    int skipped = 0; // log lines that are no data telegram
};

// Imports one file for the order h through the data module: a communication log when its
// extension is ".LOG" (any case), else a dump file. A dump file's record keeps the order key written
// in it. Log data telegrams are stored for h (forced); afterwards the order's record count and
// start date are brought up to date when the log held newer records. Throws ImportError when a
// dump file cannot be read.
ImportSummary ImportRecords(const QString& path, TAuftragskopf h, TDMhtrb& dm,
                            const protocol::MessageNames& names);

// The part of a log line after its time and category columns, when it carries a data telegram:
// the telegram's fields; else empty.
QByteArray DataTelegramOfLogLine(const QByteArray& line);

} // namespace htrb::view
