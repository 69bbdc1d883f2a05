/*
 * Imports the measurement records of one file for one order and reports the outcome as an
 * ImportSummary. ImportRecords chooses by extension: a dump file's single record goes unchanged to
 * the data module's BackfillRecord, while a log is first checked against the order's strand, then
 * read line by line through FramesOfLogLine. In a log, "Z" status answers set the order the
 * controller held, and only complete, decodable data telegrams while that order is h or unknown go
 * to StoreRecord. Refused telegrams are grouped per reason in RefusedLines, and bringOrderUpToDate
 * finally raises the order row to the highest record seen.
 */
#include "view/importrecords.h"

#include "view/dumpfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>
#include <protocol/fields.h>
#include <protocol/record.h>
#include <protocol/status.h>
#include <qzlib/log.h>
#include <qzlib/msg.h>
#include <qzlib/str.h>

namespace htrb::view {
namespace {

constexpr int kLogPrefix = 23;     // time and category columns of a log line
constexpr int kMinDataFrame = 100; // shorter frames are commands, no records
// RefusedLines keeps at most this many line numbers per reason, so a long log yields a short
// message.
constexpr int kListedLines = 10;   // refused lines named one by one, the rest counted

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// Each problem both lands in the summary shown to the user and is written to the program log under
// "Nachtrag".
void addProblem(ImportSummary& s, const QString& text) {
    s.problems << text;
    qz::LogText(QStringLiteral("Nachtrag"), text);
}

// A dump file holds one record, so each counter is at most 1; ReadDumpFile's ImportError passes
// through to the caller.
ImportSummary importDump(const QString& path, TDMhtrb& dm) {
    const TMessdaten r = ReadDumpFile(path);
    ImportSummary s;
    const StoreResult result = dm.BackfillRecord(r);
    switch (result.status) {
    case StoreStatus::Stored:
        s.stored = 1;
        break;
    case StoreStatus::AlreadyStored:
        s.alreadyStored = 1;
        break;
    case StoreStatus::Unavailable:
        s.unavailable = true;
        addProblem(s, QStringLiteral("Fehler in Nachtragen: %1: Datenbank nicht erreichbar: %2")
                          .arg(fileNameOf(path), result.error));
        break;
    // A record the store rule turned down counts as failed, so complete() stays false and the file
    // is kept.
    case StoreStatus::NotStoredByRule:
    case StoreStatus::Failed:
        s.failed = 1;
        addProblem(s, QStringLiteral("Fehler in Nachtragen: %1 (Auftrag %2, Satz %3): %4")
                          .arg(fileNameOf(path))
                          .arg(r.AUFTRAGKEY)
                          .arg(r.SATZNR)
                          .arg(result.error));
        break;
    }
    return s;
}

// Refused lines of one reason: the first few by number, the rest counted.
class RefusedLines {
public:
    // Every call is counted, but only the first kListedLines numbers are kept; the count is per
    // telegram, so a line with two refused telegrams is named twice.
    void add(int line) {
        if (int(lines_.size()) < kListedLines) lines_.push_back(line);
        ++count_;
    }
    int count() const { return count_; }
    QString text() const {
        QStringList numbers;
        for (const int n : lines_)
            numbers << QString::number(n);
        // With 13 lines added the text reads "Zeilen 1, …, 10 und 3 weitere"; a single line reads
        // "Zeile 7".
        QString t = (count_ == 1 ? QStringLiteral("Zeile ") : QStringLiteral("Zeilen ")) +
                    numbers.join(QStringLiteral(", "));
        if (count_ > int(lines_.size()))
            t += QStringLiteral(" und %1 weitere").arg(count_ - int(lines_.size()));
        return t;
    }

private:
    std::vector<int> lines_;
    int count_ = 0;
};

// The order row as the database holds it now, brought up to the log: the record count raised to the
// highest record stored now (never lowered), the start date from record 1 when this back-fill
// stored it; status and remaining time stay as the strand program wrote them. Read and write happen
// under one row lock, so a strand program's update in between is never overwritten.
void bringOrderUpToDate(int key, int highestStored, std::optional<double> firstRecordTime, TDMhtrb& dm,
                        const QString& file, ImportSummary& s) {
    // Nothing was stored or found already stored, so the row is left alone.
    if (highestStored == 0 && !firstRecordTime) return;
    const DbResult r = dm.AdvanceOrderRun(key, {highestStored, firstRecordTime, std::nullopt});
    // A failed row update only adds a problem; the counts stay, so complete() does not change.
    if (!r.ok())
        addProblem(s, QStringLiteral("%1: Auftrag %2 nicht nachgeführt: %3").arg(file).arg(key).arg(r.error));
}

// Refuses the whole log when it is not the log of the order's strand (an order without strand
// takes any).
bool isLogOfOrderStrand(const QString& path, const QList<QByteArray>& lines, const TAuftragskopf& h,
                        ImportSummary& s) {
    const QString file = fileNameOf(path);
    const std::optional<QString> strand = StrandOfLog(path, lines);
    // Without a recognisable strand the whole log is refused, and refused = 1 keeps the file.
    if (!strand) {
        s.refused = 1;
        addProblem(
            s, QStringLiteral("%1: Prüfstrang des Protokolls nicht eindeutig erkennbar, nichts nachgetragen")
                   .arg(file));
        return false;
    }
    const QString orderStrand = h.STRANG.trimmed();
    // The order's strand is trimmed and compared case-insensitively, since StrandOfLog gives
    // housekeeping strands in upper case but a file-name strand as written.
    if (!orderStrand.isEmpty() && orderStrand.compare(*strand, Qt::CaseInsensitive) != 0) {
        s.refused = 1;
        addProblem(s,
                   QStringLiteral("%1 ist das Protokoll von %2, Auftrag %3 läuft auf %4: nichts nachgetragen")
                       .arg(file, *strand, h.MESSNR, orderStrand));
        return false;
    }
    return true;
}

ImportSummary importLog(const QString& path, const TAuftragskopf& h, TDMhtrb& dm,
                        const protocol::MessageNames& names) {
    qz::formats().listSeparator = u',';
    QFile f(path);
    // An unreadable log throws before the strand check, so the caller gets no summary.
    if (!f.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("Datei %1 nicht lesbar").arg(path).toStdString());
    // Splitting on "\n" leaves a "\r" at each line end; FramesOfLogLine drops it.
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    const QString file = fileNameOf(path);
    ImportSummary s;
    if (!isLogOfOrderStrand(path, lines, h, s)) return s;

    // Decided once for the whole log: a single "#" anywhere after the time columns makes every
    // line be read as "#"-terminated answers.
    const bool terminated = std::any_of(lines.begin(), lines.end(),
                                        [](const QByteArray& l) { return l.mid(kLogPrefix).contains('#'); });
    // StoreRecord gets this copy, so h itself, used for conversion and for the order comparison,
    // stays as passed in.
    TAuftragskopf work = h;
    int highestStored = 0;
    std::optional<double> firstRecordTime;
    int controllerOrder = 0; // as the log's latest status answer reported it; 0: not known
    RefusedLines incomplete, garbled;
    QString firstGarbled;
    std::map<int, RefusedLines> otherOrders;
    // The loop ends at the next line once the database was unreachable; the break below only
    // leaves the current line's frames.
    for (int i = 0; i < lines.size() && !s.unavailable; ++i) {
        const int lineNumber = i + 1;
        const std::vector<LogFrame> frames = FramesOfLogLine(lines[i], terminated);
        bool data = false;
        for (const LogFrame& frame : frames) {
            // A status answer with the wrong field count is ignored and the previous order stays
            // in force; one reporting key 0 makes the order unknown again.
            if (frame.ended && frame.text.startsWith('Z')) {
                const QByteArrayView body = QByteArrayView(frame.text).sliced(1);
                if (protocol::FieldList(body).count() == protocol::kStatusFieldCount)
                    controllerOrder = protocol::DecodeStatusAnswer(body).orderKey;
                continue;
            }
            if (!IsDataFrame(frame)) continue;
            data = true;
            const QByteArrayView body = QByteArrayView(frame.text).sliced(1);
            // Zero-filled values would stand for measurements that never were.
            const protocol::FieldList fields(body);
            // In a log without "#" every frame counts as ended, so only the field count decides
            // there.
            if (!frame.ended || fields.count() != protocol::kRecordFieldCount) {
                incomplete.add(lineNumber);
                continue;
            }
            QString why;
            const std::optional<protocol::RecordAnswer> answer =
                protocol::DecodeCompleteRecordAnswer(body, &why);
            if (!answer) {
                // Only the reason of the first unreadable telegram is kept for the message.
                if (garbled.count() == 0) firstGarbled = why;
                garbled.add(lineNumber);
                continue;
            }
            // Telegrams seen before any usable status answer are taken; those of another order are
            // grouped by that order's key.
            if (controllerOrder != 0 && controllerOrder != h.AUFTRAGKEY) {
                otherOrders[controllerOrder].add(lineNumber);
                continue;
            }
            qz::ShowInfo(QStringLiteral("Satz ") + QString::number(answer->number), true);
            TMessdaten r = protocol::ToMessdaten(*answer, h, names);
            // The key is set from h, so the record is filed under this order whatever the
            // conversion produced.
            r.AUFTRAGKEY = h.AUFTRAGKEY;
            const StoreResult result = dm.StoreRecord(r, work, true);
            if (result.status == StoreStatus::Stored) {
                ++s.stored;
                // Records already stored also raise the highest number, so the order row catches
                // up with records stored earlier.
                highestStored = std::max(highestStored, r.SATZNR);
                // The start date is taken only when record 1 was stored by this back-fill.
                if (r.SATZNR == 1) firstRecordTime = r.ZEITPUNKT;
            } else if (result.status == StoreStatus::AlreadyStored) {
                ++s.alreadyStored;
                highestStored = std::max(highestStored, r.SATZNR);
            } else if (result.status == StoreStatus::Unavailable) {
                s.unavailable = true;
                addProblem(
                    s, QStringLiteral("%1, Zeile %2: Datenbank nicht erreichbar, Nachtragen abgebrochen: %3")
                           .arg(file)
                           .arg(lineNumber)
                           .arg(result.error));
                break;
            } else {
                ++s.failed;
                addProblem(s, QStringLiteral("%1, Zeile %2: Satz %3 nicht gespeichert: %4")
                                  .arg(file)
                                  .arg(lineNumber)
                                  .arg(r.SATZNR)
                                  .arg(result.error));
            }
        }
        // Non-blank lines without a data telegram, such as status answers, commands or
        // housekeeping lines, count as skipped; a line whose telegram was refused does not.
        if (!data && !lines[i].trimmed().isEmpty()) ++s.skipped;
    }
    qz::HideMsg();
    if (incomplete.count() > 0) {
        // refused adds telegrams, not lines, matching the counts in RefusedLines.
        s.refused += incomplete.count();
        addProblem(s,
                   QStringLiteral("%1, %2: Datentelegramm unvollständig (nicht %3 Felder mit \"#\"), nicht "
                                  "nachgetragen")
                       .arg(file, incomplete.text())
                       .arg(protocol::kRecordFieldCount));
    }
    if (garbled.count() > 0) {
        s.refused += garbled.count();
        addProblem(s, QStringLiteral("%1, %2: Datentelegramm unlesbar (%3), nicht nachgetragen")
                          .arg(file, garbled.text(), firstGarbled));
    }
    // The map yields the other orders in ascending key order, one problem each.
    for (const auto& [key, refused] : otherOrders) {
        s.refused += refused.count();
        addProblem(s, QStringLiteral("%1, %2: Datensätze von Auftrag %3, nicht für %4 nachgetragen")
                          .arg(file, refused.text())
                          .arg(key)
                          .arg(h.MESSNR));
    }
    // This also runs after the loop stopped on an unreachable database, with what was stored up to
    // then.
    bringOrderUpToDate(h.AUFTRAGKEY, highestStored, firstRecordTime, dm, file, s);
    return s;
}

} // namespace

QString ImportSummary::text(const QString& fileName) const {
    QStringList counts;
    // The stored count always appears, even as "0 nachgetragen"; the others only when above zero,
    // and skipped lines never.
    counts << QStringLiteral("%1 nachgetragen").arg(stored);
    if (alreadyStored > 0) counts << QStringLiteral("%1 bereits vorhanden").arg(alreadyStored);
    if (failed > 0) counts << QStringLiteral("%1 fehlgeschlagen").arg(failed);
    if (refused > 0) counts << QStringLiteral("%1 abgewiesen").arg(refused);
    QStringList out{fileName + QStringLiteral(": ") + counts.join(QStringLiteral(", "))};
    out << problems;
    return out.join(QStringLiteral("<BR>"));
}

// Example with terminated set: text ";Z1,2#D…" after the time columns gives an ended frame "Z1,2"
// and an unended frame "D…" cut off at the line's end.
std::vector<LogFrame> FramesOfLogLine(const QByteArray& line, bool terminated) {
    QByteArray rest = line.mid(kLogPrefix);
    while (rest.endsWith('\n') || rest.endsWith('\r'))
        rest.chop(1);
    // Text that does not start with ";" after the time columns yields no frames.
    if (!rest.startsWith(';')) return {};
    rest.remove(0, 1);
    std::vector<LogFrame> frames;
    if (!terminated) {
        if (!rest.isEmpty()) frames.push_back({rest, true});
        return frames;
    }
    qsizetype start = 0;
    while (start < rest.size()) {
        const qsizetype end = rest.indexOf('#', start);
        if (end < 0) {
            frames.push_back({rest.mid(start), false});
            break;
        }
        // Empty pieces, as between "##", are dropped.
        if (end > start) frames.push_back({rest.mid(start, end - start), true});
        start = end + 1;
    }
    return frames;
}

bool IsDataFrame(const LogFrame& frame) {
    return frame.text.size() >= kMinDataFrame && frame.text.startsWith('D');
}

// The first part holds no underscore, the strand is everything up to the last "_" before six
// digits, so "Prog_S3_A_123456.Log" gives "S3_A".
std::optional<QString> StrandOfLogName(const QString& fileName) {
    static const QRegularExpression name(QStringLiteral("^[^_]+_(.+)_\\d{6}\\.log$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = name.match(fileName.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

std::optional<QString> StrandOfLog(const QString& path, const QList<QByteArray>& lines) {
    static const QRegularExpression housekeeping(
        QStringLiteral("^;(?:Create|Open|Closed) Logfile (.*);\\s*$"));
    QSet<QString> named;
    for (const QByteArray& line : lines) {
        // Only lines whose category column starts with ";LOG " can be housekeeping lines.
        if (!line.mid(12).startsWith(";LOG ")) continue;
        const QRegularExpressionMatch m = housekeeping.match(QString::fromLatin1(line.mid(kLogPrefix)));
        if (!m.hasMatch()) continue;
        QString written = m.captured(1);
        // Without a separator lastIndexOf gives -1 and the whole name stays.
        written = written.mid(std::max(written.lastIndexOf(u'/'), written.lastIndexOf(u'\\')) + 1);
        const std::optional<QString> strand = StrandOfLogName(written);
        if (strand) named.insert(strand->toUpper());
    }
    // Housekeeping lines naming several strands give none without falling back to the file name;
    // upper-casing makes case variants count as one.
    if (named.size() > 1) return std::nullopt;
    if (named.size() == 1) return *named.begin();
    return StrandOfLogName(fileNameOf(path));
}

ImportSummary ImportRecords(const QString& path, TAuftragskopf h, TDMhtrb& dm,
                            const protocol::MessageNames& names) {
    // Only the text after the last dot counts; any other extension is read as a dump file.
    if (QFileInfo(path).suffix().toUpper() == QLatin1String("LOG")) return importLog(path, h, dm, names);
    return importDump(path, dm);
}

} // namespace htrb::view
