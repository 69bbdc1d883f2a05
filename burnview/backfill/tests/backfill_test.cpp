#include "view/dumpfile.h"
#include "view/importrecords.h"

#include <QDir>
#include <QFile>
#include <htrbtest/messages.h>
#include <protocol/record.h>
#include <qzlib/log.h>
#include <qzlib/str.h>
#include <records/datetime.h>
#include <viewtest/support.h>

using namespace htrb;
using namespace htrb::view;
using viewtest::DistinctRecord;

namespace {

QStringList fileLines(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QString s = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(s.endsWith("\r\n"));
    s.chop(2);
    return s.split("\r\n");
}

// Order 7 with one stored record counted.
class Backfill : public ::testing::Test {
protected:
    Backfill()
        : db("INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY, DAUER_GESAMT_STD, ANZAHLDATENSAETZE, STATUS, "
             "BEDIENER) VALUES ('M7', 7, 1000, 1, 'Versuch aktiv', 'AB');") {
        order.AUFTRAGKEY = 7;
        order.MESSNR = "M7";
        order.DAUER_GESAMT_STD = 1000;
        order.ANZAHLDATENSAETZE = 1;
        order.Status = 3;
        order.BEDIENER = "AB";
    }
    void TearDown() override { qz::formats().listSeparator = u';'; }
    int count(const QString& sql) { return db.count(sql); }
    QString temp(const QString& name) const { return QDir(db.site.path("Temp")).filePath(name); }

    viewtest::DatabaseSite db;
    TAuftragskopf order;
    protocol::MessageNames names;
};

} // namespace

TEST_F(Backfill, DumpFileRoundTripKeepsEveryField) {
    for (const bool flag : {true, false}) {
        TMessdaten r = DistinctRecord(5, 17);
        r.Trend = flag;
        r.Einregeln = !flag;
        const QString path = DumpFileName(5, 17);
        EXPECT_EQ(path, temp("F5-17.txt"));
        WriteDumpFile(path, r);
        const QStringList lines = fileLines(path);
        ASSERT_EQ(lines.size(), 143);
        EXPECT_EQ(lines[2], "45352.25000000");
        EXPECT_EQ(lines[9], "17010.2500"); // TC_01: 4 decimals
        EXPECT_EQ(ReadDumpFile(path), r);
    }
}

TEST_F(Backfill, FailedRecordLeavesADumpFileThatFailsAgainAsItStands) {
    // MESSDATEN keeps its order key in a SMALLINT: this key cannot be stored.
    TAuftragskopf big = order;
    big.AUFTRAGKEY = 40000;
    const TMessdaten r = DistinctRecord(40000, 17);
    EXPECT_EQ(db.dm.StoreRecord(r, big, true).status, StoreStatus::Failed);
    EXPECT_EQ(big.ANZAHLDATENSAETZE, order.ANZAHLDATENSAETZE);
    const QString dump = temp("F40000-17.txt");
    ASSERT_TRUE(QFile::exists(dump));
    EXPECT_EQ(ReadDumpFile(dump), r);
    // Imported as it stands, it fails again: "Fehler in Nachtragen", nothing stored.
    htrbtest::RecordingSink messages;
    const ImportSummary s = ImportRecords(dump, order, db.dm, names);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.stored, 0);
    EXPECT_EQ(messages.errors, QStringList{"Fehler in Nachtragen"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN"), 0);
}

TEST_F(Backfill, DumpFileGoesToItsOwnOrder) {
    const QString path = temp("F5-3.txt");
    WriteDumpFile(path, DistinctRecord(5, 3));
    const ImportSummary s = ImportRecords(path, order, db.dm, names); // order 7 selected
    EXPECT_EQ(s.stored, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 5 AND SATZNR = 3"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 7"), 0);
}

TEST_F(Backfill, UnreadableDumpFileStopsWithAnError) {
    const QString path = temp("F5-4.txt");
    WriteDumpFile(path, DistinctRecord(5, 4));
    QStringList lines = fileLines(path);
    lines[20] = "zwölf";
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(lines.join("\r\n").toLatin1());
    f.close();
    EXPECT_THROW(ImportRecords(path, order, db.dm, names), ImportError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN"), 0);
}

TEST_F(Backfill, LogImportStoresDataTelegramsAndUpdatesTheOrder) {
    auto telegram = [](int number, int minute, int remaining) {
        protocol::RecordAnswer a;
        a.number = number;
        a.time = QDateTime(QDate(2024, 3, 1), QTime(6, minute));
        a.remainingSeconds = remaining;
        a.values.TC[2] = 150.5;
        a.values.U_DRM = 1200;
        QByteArray frame = protocol::EncodeRecordAnswer(a);
        frame.chop(1); // the traffic log keeps frames without "#"
        return QString::fromLatin1(frame);
    };
    const QDateTime at(QDate(2024, 3, 2), QTime(8, 0));
    auto line = [&](const QString& text) {
        return qz::TQZLogFile::FormatEntryLine(at, qz::TQZLogFile::PadCategory("COM"), text);
    };
    const QString zLine = "Z" + QString(120, '1');
    const QString shortD = "D" + QString(98, '1'); // 100 characters with the ";" before it
    const QStringList lines{line(telegram(1, 0, 3600000)), line(zLine), line(shortD),
                            line(telegram(2, 15, 3599100)), line(telegram(3, 30, 3598200))};
    ASSERT_EQ(lines[2].size(), 23 + 100);
    const QString path = temp("STRANG1_240302.LOG");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((lines.join("\r\n") + "\r\n").toLatin1());
    f.close();

    const ImportSummary s = ImportRecords(path, order, db.dm, names);
    EXPECT_EQ(s.stored, 3);
    EXPECT_EQ(s.skipped, 2);
    EXPECT_EQ(qz::formats().listSeparator, u',');
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 7 AND TC_03 = 150.5 AND U_DRM = 1200"),
              3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN WHERE SATZNR = 2 AND ZEIT_STD = 0.25"), 1);
    // The order row now counts the newest record and starts with record 1.
    EXPECT_EQ(count("SELECT ANZAHLDATENSAETZE FROM AUFTRAEGE WHERE AUFTRAGKEY = 7"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUFTRAEGE WHERE DATUM = '2024-03-01' AND BEDIENER = 'AB' "
                    "AND STATUS = 'Versuch aktiv'"),
              1);
}

TEST_F(Backfill, LogLinesTakenOnlyWhenLongDataTelegrams) {
    const QByteArray prefix(23, 'x');
    const struct {
        QByteArray rest;
        bool taken;
    } cases[] = {
        {";D" + QByteArray(99, '1'), true},   // 101 characters
        {";D" + QByteArray(98, '1'), false},  // 100 characters
        {";Z" + QByteArray(150, '1'), false}, // no data telegram
        {";d" + QByteArray(150, '1'), false}, {";D" + QByteArray(99, '1') + "\r\n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!DataTelegramOfLogLine(prefix + c.rest).isEmpty(), c.taken) << c.rest.left(5).toStdString();
}
