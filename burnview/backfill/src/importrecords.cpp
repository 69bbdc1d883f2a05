#include "view/importrecords.h"

#include "view/dumpfile.h"

#include <QFile>
#include <QFileInfo>
#include <protocol/record.h>
#include <qzlib/cp1252.h>
#include <qzlib/msg.h>
#include <qzlib/str.h>

namespace htrb::view {
namespace {

constexpr int kLogPrefix = 23;    // time and category columns of a log line
constexpr int kMinTelegram = 100; // shorter rests are no data telegram

ImportSummary importDump(const QString& path, TDMhtrb& dm) {
    const TMessdaten r = ReadDumpFile(path);
    ImportSummary s;
    if (dm.BackfillRecord(r).inDatabase()) {
        s.stored = 1;
    } else {
        qz::ShowError(QStringLiteral("Fehler in Nachtragen"));
        s.failed = 1;
    }
    return s;
}

// The order row follows the log: record count up to the highest stored record, start date from
// record 1 when the log held it.
void bringOrderUpToDate(TAuftragskopf h, int highestStored, const double* firstRecordTime, TDMhtrb& dm) {
    bool changed = false;
    if (highestStored > h.ANZAHLDATENSAETZE) {
        h.ANZAHLDATENSAETZE = highestStored;
        changed = true;
    }
    if (firstRecordTime && *firstRecordTime != h.DATUM) {
        h.DATUM = *firstRecordTime;
        changed = true;
    }
    if (changed) dm.UpdateOrderRun(h);
}

ImportSummary importLog(const QString& path, const TAuftragskopf& h, TDMhtrb& dm,
                        const protocol::MessageNames& names) {
    qz::formats().listSeparator = u',';
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("Datei %1 nicht lesbar").arg(path).toStdString());
    ImportSummary s;
    TAuftragskopf work = h;
    int highestStored = 0;
    double firstRecordTime = 0;
    bool haveFirst = false;
    while (!f.atEnd()) {
        const QByteArray fields = DataTelegramOfLogLine(f.readLine());
        if (fields.isEmpty()) {
            ++s.skipped;
            continue;
        }
        const protocol::RecordAnswer answer = protocol::DecodeRecordAnswer(fields);
        qz::ShowInfo(QStringLiteral("Satz ") + QString::number(answer.number), true);
        TMessdaten r = protocol::ToMessdaten(answer, h, names);
        r.AUFTRAGKEY = h.AUFTRAGKEY;
        if (!dm.StoreRecord(r, work, true).inDatabase()) {
            ++s.failed;
            continue;
        }
        ++s.stored;
        highestStored = std::max(highestStored, r.SATZNR);
        if (r.SATZNR == 1) {
            firstRecordTime = r.ZEITPUNKT;
            haveFirst = true;
        }
    }
    f.close();
    qz::HideMsg();
    bringOrderUpToDate(h, highestStored, haveFirst ? &firstRecordTime : nullptr, dm);
    return s;
}

} // namespace

QByteArray DataTelegramOfLogLine(const QByteArray& line) {
    QByteArray rest = line.mid(kLogPrefix);
    while (rest.endsWith('\n') || rest.endsWith('\r'))
        rest.chop(1);
    if (rest.size() <= kMinTelegram || rest[1] != 'D') return {};
    return rest.mid(2);
}

ImportSummary ImportRecords(const QString& path, TAuftragskopf h, TDMhtrb& dm,
                            const protocol::MessageNames& names) {
    if (QFileInfo(path).suffix().toUpper() == QLatin1String("LOG")) return importLog(path, h, dm, names);
    return importDump(path, dm);
}

} // namespace htrb::view
