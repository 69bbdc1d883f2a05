#include "view/dumpfile.h"
#include "view/importrecords.h"
#include "view/recordstore.h"

#include <QDir>
#include <QFile>
#include <fb/script.h>
#include <gtest/gtest.h>
#include <htrbtest/site.h>
#include <protocol/record.h>
#include <qzlib/log.h>
#include <qzlib/str.h>
#include <records/datetime.h>
#include <schema/tempdb.h>

using namespace htrb;
using namespace htrb::view;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Every field distinct; values with at most three decimals survive the dump exactly.
TMessdaten distinctRecord(int key, int satznr) {
    TMessdaten r;
    int i = 0;
    for (const MessField& f : MessFields())
        if (f.kind == MessKind::Float) SetMessNumber(r, f, 100.0 + (++i) + 0.125);
    r.AUFTRAGKEY = key;
    r.SATZNR = satznr;
    r.ZEITPUNKT = 45352.25;
    r.RegelModus = 2;
    r.STATUS = "S1";
    r.EREIGNIS = QString::fromUtf8("Temperaturgrenze Prüfling 3");
    return r;
}

QStringList fileLines(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QString s = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(s.endsWith("\r\n"));
    s.chop(2);
    return s.split("\r\n");
}

int count(fb::Connection& conn, const QString& sql) {
    fb::Transaction tx(conn, fb::TxMode::ReadOnly);
    fb::Statement st(conn);
    st.prepare(tx, sql);
    st.open(tx);
    return st.fetch() ? int(st.asInt(0)) : -1;
}

class Backfill : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.start().ok);
        conn.attach(db.params());
        const fb::ScriptResult r = fb::ExecuteScript(
            conn, "INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY, DAUER_GESAMT_STD, ANZAHLDATENSAETZE, STATUS, "
                  "BEDIENER) VALUES ('M7', 7, 1000, 1, 'Versuch aktiv', 'AB');");
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        order.AUFTRAGKEY = 7;
        order.MESSNR = "M7";
        order.DAUER_GESAMT_STD = 1000;
        order.ANZAHLDATENSAETZE = 1;
        order.Status = 3;
        order.BEDIENER = "AB";
    }
    void TearDown() override { qz::formats().listSeparator = u';'; }

    htrbtest::TestSite site;
    schema::TempDatabase db;
    fb::Connection conn;
    TAuftragskopf order;
    protocol::MessageNames names;
};

} // namespace

TEST_F(Backfill, DumpFileRoundTripKeepsEveryField) {
    for (const bool flag : {true, false}) {
        TMessdaten r = distinctRecord(5, 17);
        r.Trend = flag;
        r.Einregeln = !flag;
        const QString path = DumpFileName(5, 17);
        EXPECT_EQ(path, QDir(site.path("Temp")).filePath("F5-17.txt"));
        WriteDumpFile(path, r);
        const QStringList lines = fileLines(path);
        ASSERT_EQ(lines.size(), 143);
        EXPECT_EQ(lines[2], "45352.25000000");
        EXPECT_EQ(lines[9], "102.1250"); // TC_01: 4 decimals
        EXPECT_EQ(ReadDumpFile(path), r);
    }
}

TEST_F(Backfill, FailedInsertWritesADumpFileThatImportsLater) {
    RecordStore store(conn);
    // MESSDATEN keeps its order key in a SMALLINT: this key cannot be stored.
    TAuftragskopf big = order;
    big.AUFTRAGKEY = 40000;
    const TMessdaten r = distinctRecord(40000, 17);
    EXPECT_FALSE(store.storeRecord(r, big, true));
    EXPECT_EQ(big.ANZAHLDATENSAETZE, order.ANZAHLDATENSAETZE);
    const QString dump = QDir(site.path("Temp")).filePath("F40000-17.txt");
    ASSERT_TRUE(QFile::exists(dump));
    EXPECT_EQ(ReadDumpFile(dump), r);
}

TEST_F(Backfill, StoreRuleWithoutForce) {
    RecordStore store(conn);
    const struct {
        int satznr;
        double time;
        bool stored;
    } cases[] = {
        {1, 45352.0, false},                                                   // not above the order's count
        {2, DateTimeToNumber(QDateTime(QDate(2099, 12, 31), QTime())), false}, // missing date
        {0, 45352.0, false},
        {3, 45352.0, true},
    };
    for (const auto& c : cases) {
        TMessdaten r = distinctRecord(7, c.satznr);
        r.ZEITPUNKT = c.time;
        TAuftragskopf h = order;
        EXPECT_EQ(store.storeRecord(r, h, false), c.stored) << c.satznr;
        EXPECT_EQ(h.ANZAHLDATENSAETZE, c.stored ? c.satznr : order.ANZAHLDATENSAETZE) << c.satznr;
    }
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM MESSDATEN"), 1);
}

TEST_F(Backfill, DumpFileGoesToItsOwnOrder) {
    RecordStore store(conn);
    const QString path = QDir(site.path("Temp")).filePath("F5-3.txt");
    WriteDumpFile(path, distinctRecord(5, 3));
    const ImportSummary s = ImportRecords(path, order, store, names); // order 7 selected
    EXPECT_EQ(s.stored, 1);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 5 AND SATZNR = 3"), 1);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 7"), 0);
}

TEST_F(Backfill, UnreadableDumpFileStopsWithAnError) {
    RecordStore store(conn);
    const QString path = QDir(site.path("Temp")).filePath("F5-4.txt");
    WriteDumpFile(path, distinctRecord(5, 4));
    QStringList lines = fileLines(path);
    lines[20] = "zwölf";
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(lines.join("\r\n").toLatin1());
    f.close();
    EXPECT_THROW(ImportRecords(path, order, store, names), ImportError);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM MESSDATEN"), 0);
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
    const QString path = QDir(site.path("Temp")).filePath("STRANG1_240302.LOG");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((lines.join("\r\n") + "\r\n").toLatin1());
    f.close();

    RecordStore store(conn);
    const ImportSummary s = ImportRecords(path, order, store, names);
    EXPECT_EQ(s.stored, 3);
    EXPECT_EQ(s.skipped, 2);
    EXPECT_EQ(qz::formats().listSeparator, u',');
    EXPECT_EQ(
        count(conn, "SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 7 AND TC_03 = 150.5 AND U_DRM = 1200"),
        3);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM MESSDATEN WHERE SATZNR = 2 AND ZEIT_STD = 0.25"), 1);
    // The order row now counts the newest record and starts with record 1.
    EXPECT_EQ(count(conn, "SELECT ANZAHLDATENSAETZE FROM AUFTRAEGE WHERE AUFTRAGKEY = 7"), 3);
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM AUFTRAEGE WHERE DATUM = '2024-03-01' AND BEDIENER = 'AB' "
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
