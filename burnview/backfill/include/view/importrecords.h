#pragma once
// "nachtragen": re-entering measurement records that missed the database. A back-fill never
// replaces a stored record, never files a record under another order and never moves the order's
// run state back.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <data/dmhtrb.h>
#include <optional>
#include <protocol/names.h>
#include <vector>

namespace htrb::view {

struct ImportSummary {
    int stored = 0;           // records the database took now
    int alreadyStored = 0;    // records it held already; left as they were
    int failed = 0;           // records whose insert failed
    int refused = 0;          // data telegrams not taken (incomplete, another order) or the whole file
    int skipped = 0;          // log lines without a data telegram
    bool unavailable = false; // the database could not be reached: the import stopped there
    QStringList problems;     // German, each naming the file (and the line)

    // Every record of the file is in the database: only then may the file go.
    bool complete() const { return failed == 0 && refused == 0 && !unavailable; }
    // "F1-31.txt: 1 nachgetragen, 2 bereits vorhanden" and the problems, one per line ("<BR>").
    QString text(const QString& fileName) const;
};

// Imports one file for the order h through the data module: a communication log when its
// extension is ".LOG" (any case), else a dump file. A dump file's record keeps the order key written
// in it. A log is taken only when it is the log of h's strand, and of its data telegrams only the
// complete ones that were fetched while the controller held h (as far as the log's status answers
// tell); afterwards the order row, read afresh, takes the highest record number when that is higher.
// Throws ImportError when a file cannot be read or a dump file's value is no number.
ImportSummary ImportRecords(const QString& path, TAuftragskopf h, TDMhtrb& dm,
                            const protocol::MessageNames& names);

// One answer in the text of a log line (the part after its time and category columns).
struct LogFrame {
    QByteArray text; // letter and fields, without the terminating "#"
    bool ended;      // the "#" that ends an answer followed it in the line
};

// The answers in the text of a log line. Received text is logged as it arrived, so a line may hold
// several answers or part of one. In a log whose answers carry their "#" (`terminated`), a piece
// without "#" is part of an answer cut off at the line's end; in a log without any "#" the whole
// text counts as one answer.
std::vector<LogFrame> FramesOfLogLine(const QByteArray& line, bool terminated);

// A data telegram among the frames: "D" and longer than 99 characters (shorter ones are commands
// or no record).
bool IsDataFrame(const LogFrame& frame);

// The strand whose program wrote the log: the log's own housekeeping lines name the file it was
// written as (<program>_<strand>_<yymmdd>.Log); without them, the file's name. None when neither
// tells, or when the lines name several strands.
std::optional<QString> StrandOfLog(const QString& path, const QList<QByteArray>& lines);
std::optional<QString> StrandOfLogName(const QString& fileName);

} // namespace htrb::view
