/*
 * Tests the backfill of records into MESSDATEN from two sources. One is per-record dump files,
 * written by WriteDumpFile and read back by ReadDumpFile. The other is the strand program's
 * traffic logs, whose lines FramesOfLogLine splits into frames. Each test runs on a
 * viewtest::DatabaseSite seeded with order 7 and calls ImportRecords with the matching
 * TAuftragskopf. It then checks the ImportSummary counters, its problem texts and the rows that
 * reached the database. BackfillLog builds logs from encoded record and status answers, so a test
 * controls which frames arrive on which line.
 */
#include "view/dumpfile.h"
#include "view/importrecords.h"

#include <QDir>
#include <QFile>
#include <htrbtest/db.h>
#include <htrbtest/messages.h>
#include <protocol/record.h>
#include <protocol/status.h>
#include <qzlib/log.h>
#include <qzlib/str.h>
#include <records/datetime.h>
#include <viewtest/support.h>

using namespace htrb;
using namespace htrb::view;
using viewtest::DistinctRecord;

namespace {

// Reads a CR LF file as Latin-1; the final line end is checked and chopped before splitting, so
// "a\r\nb\r\n" gives {"a", "b"} with no empty trailing element.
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
             "BEDIENER, STRANG) VALUES ('M7', 7, 1000, 1, 'Versuch aktiv', 'AB', 'STRANG1');") {
        // The in-memory order mirrors the inserted row field by field, so whatever ImportRecords
        // writes back is compared against a consistent starting copy.
        order.AUFTRAGKEY = 7;
        order.MESSNR = "M7";
        order.DAUER_GESAMT_STD = 1000;
        order.ANZAHLDATENSAETZE = 1;
        order.Status = OrderStatus::Running;
        order.BEDIENER = "AB";
        order.STRANG = "STRANG1";
    }
    // The log import switches the process list separator to ',' (checked in
    // LogImportStoresDataTelegramsAndUpdatesTheOrder); without this reset later tests would run
    // with the changed separator.
    void TearDown() override { qz::formats().listSeparator = u';'; }
    int count(const QString& sql) { return db.count(sql); }
    // Files go to the site's Temp folder, the same folder DumpFileName resolves into, as the
    // round-trip test checks.
    QString temp(const QString& name) const { return QDir(db.site.path("Temp")).filePath(name); }

    // Provides the connection (conn), the record store (dm) and the site paths used by temp.
    viewtest::DatabaseSite db;
    TAuftragskopf order;
    protocol::MessageNames names;
};

} // namespace

TEST_F(Backfill, DumpFileRoundTripKeepsEveryField) {
    // Trend and Einregeln always take opposite values, so across both passes each boolean is
    // written and read back as true and as false.
    for (const bool flag : {true, false}) {
        TMessdaten r = DistinctRecord(5, 17);
        r.Trend = flag;
        r.Einregeln = !flag;
        const QString path = DumpFileName(5, 17);
        EXPECT_EQ(path, temp("F5-17.txt"));
        WriteDumpFile(path, r);
        const QStringList lines = fileLines(path);
        // A dump file has 143 lines, one value per line.
        ASSERT_EQ(lines.size(), 143);
        EXPECT_EQ(lines[2], "45352.25000000");
        EXPECT_EQ(lines[9], "17010.2500"); // TC_01: 4 decimals
        // Reading the file back must give a record equal to the one written, so the text format
        // loses no field.
        EXPECT_EQ(ReadDumpFile(path), r);
    }
}

TEST_F(Backfill, FailedRecordLeavesADumpFileThatFailsAgainAsItStands) {
    // MESSDATEN keeps its order key in a SMALLINT: this key cannot be stored.
    TAuftragskopf big = order;
    big.AUFTRAGKEY = 40000;
    const TMessdaten r = DistinctRecord(40000, 17);
    EXPECT_EQ(db.dm.StoreRecord(r, big, true).status, StoreStatus::Failed);
    // A failed store must leave the caller's record count untouched.
    EXPECT_EQ(big.ANZAHLDATENSAETZE, order.ANZAHLDATENSAETZE);
    const QString dump = temp("F40000-17.txt");
    // The failure leaves the record behind as a dump file named after its order key and record
    // number.
    ASSERT_TRUE(QFile::exists(dump));
    EXPECT_EQ(ReadDumpFile(dump), r);
    // Imported as it stands, it fails again; the summary names the file and the server's reason.
    const ImportSummary s = ImportRecords(dump, order, db.dm, names);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.stored, 0);
    // complete() stays false while a record failed, so the file is kept.
    EXPECT_FALSE(s.complete());
    ASSERT_EQ(s.problems.size(), 1);
    EXPECT_TRUE(s.problems[0].startsWith("Fehler in Nachtragen: F40000-17.txt (Auftrag 40000, Satz 17): "))
        << s.problems[0].toStdString();
    EXPECT_TRUE(s.problems[0].contains("numeric value is out of range")) << s.problems[0].toStdString();
    // Neither attempt leaves a row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN"), 0);
}

TEST_F(Backfill, DumpOfAStoredRecordLeavesItAsItIsAndSaysSo) {
    ASSERT_EQ(db.dm.BackfillRecord(DistinctRecord(7, 3)).status, StoreStatus::Stored);
    TMessdaten other = DistinctRecord(7, 3);
    // A U_DRM that differs from the stored record lets the final query tell which version
    // survived.
    other.U_DRM = 0;
    const QString path = temp("F7-3.txt");
    WriteDumpFile(path, other);
    const ImportSummary s = ImportRecords(path, order, db.dm, names);
    EXPECT_EQ(s.stored, 0);
    EXPECT_EQ(s.alreadyStored, 1);
    EXPECT_TRUE(s.complete()); // the record is in the database: the file may go
    // text(name) renders the summary as "<name>: <stored> nachgetragen, <alreadyStored> bereits
    // vorhanden".
    EXPECT_EQ(s.text("F7-3.txt"), "F7-3.txt: 0 nachgetragen, 1 bereits vorhanden");
    // The row still has DistinctRecord's U_DRM: the dump did not overwrite it.
    EXPECT_EQ(count(QString("SELECT COUNT(*) FROM MESSDATEN WHERE SATZNR = 3 AND U_DRM = %1")
                        .arg(DistinctRecord(7, 3).U_DRM)),
              1);
}

TEST_F(Backfill, DumpFileGoesToItsOwnOrder) {
    const QString path = temp("F5-3.txt");
    WriteDumpFile(path, DistinctRecord(5, 3));
    // The record goes to order 5, the key inside the dump, not to the order that is selected.
    const ImportSummary s = ImportRecords(path, order, db.dm, names); // order 7 selected
    EXPECT_EQ(s.stored, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 5 AND SATZNR = 3"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 7"), 0);
}

TEST_F(Backfill, UnreadableDumpFileStopsWithAnError) {
    const QString path = temp("F5-4.txt");
    WriteDumpFile(path, DistinctRecord(5, 4));
    QStringList lines = fileLines(path);
    // A value that is not a number makes the whole dump unreadable: ImportRecords throws
    // ImportError instead of storing a partial record, and no row is written.
    lines[20] = "zwölf";
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(lines.join("\r\n").toLatin1());
    f.close();
    EXPECT_THROW(ImportRecords(path, order, db.dm, names), ImportError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN"), 0);
}

TEST_F(Backfill, LogImportStoresDataTelegramsAndUpdatesTheOrder) {
    // Builds a record answer: record number, a time `minute` minutes past 06:00, the remaining
    // seconds, TC[2] = 150.5 (stored as TC_03, as the query below shows) and U_DRM 1200.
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
        // Each entry line has a 23-character prefix of time stamp and padded category before the
        // ";" and the text.
        return qz::TQZLogFile::FormatEntryLine(at, qz::TQZLogFile::PadCategory("COM"), text);
    };
    // A status answer is not a data telegram, so this line is skipped.
    const QString zLine = "Z" + QString(120, '1');
    const QString shortD = "D" + QString(98, '1'); // 100 characters with the ";" before it
    const QStringList lines{line(telegram(1, 0, 3600000)), line(zLine), line(shortD),
                            line(telegram(2, 15, 3599100)), line(telegram(3, 30, 3598200))};
    // 23 characters of prefix plus 100; a "D" text this short is not taken as a data telegram (see
    // LogLinesTakenOnlyWhenLongDataTelegrams).
    ASSERT_EQ(lines[2].size(), 23 + 100);
    // The file name names STRANG1, which matches the order's strand.
    const QString path = temp("BURNLINE_STRANG1_240302.LOG");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((lines.join("\r\n") + "\r\n").toLatin1());
    f.close();

    const ImportSummary s = ImportRecords(path, order, db.dm, names);
    EXPECT_EQ(s.stored, 3);
    // The two skipped lines are the "Z" line and the short "D" line.
    EXPECT_EQ(s.skipped, 2);
    EXPECT_EQ(qz::formats().listSeparator, u',');
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 7 AND TC_03 = 150.5 AND U_DRM = 1200"),
              3);
    // Record 2 is 15 minutes after record 1, so its run time is 15 / 60 = 0.25 hours.
    EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN WHERE SATZNR = 2 AND ZEIT_STD = 0.25"), 1);
    // The order row now counts the newest record and starts with record 1.
    EXPECT_EQ(count("SELECT ANZAHLDATENSAETZE FROM AUFTRAEGE WHERE AUFTRAGKEY = 7"), 3);
    // DATUM becomes the day of record 1's time stamp, while BEDIENER and STATUS keep the row's
    // values.
    EXPECT_EQ(count("SELECT COUNT(*) FROM AUFTRAEGE WHERE DATUM = '2024-03-01' AND BEDIENER = 'AB' "
                    "AND STATUS = 'Versuch aktiv'"),
              1);
}

namespace {

// A record answer as the controller sends it ("D…#"): record n a quarter of an hour after n - 1.
QByteArray recordFrame(int number, double udrm = 1200) {
    protocol::RecordAnswer a;
    a.number = number;
    // Record n lies 900 s after record n - 1, and its remaining time is 900 s less; e.g. number 3
    // gives 06:30 and 3600000 - 1800 = 3598200.
    a.time = QDateTime(QDate(2024, 3, 1), QTime(6, 0)).addSecs(900 * (number - 1));
    a.remainingSeconds = 3600000 - 900 * (number - 1);
    a.values.TC[2] = 150.5;
    a.values.U_DRM = udrm;
    // A set STATUS lets the tests check that the status column arrives as sent.
    a.values.STATUS = "B";
    return protocol::EncodeRecordAnswer(a);
}

// A status answer ("Z…#") of a controller holding the order `key`.
QByteArray statusFrame(int key) {
    // Only the clock and the order key are set; the key tells the importer which order the
    // controller held for the records that follow.
    protocol::StatusAnswer z;
    z.clock = QDateTime(QDate(2024, 3, 1), QTime(6, 0));
    z.orderKey = key;
    return protocol::EncodeStatusAnswer(z);
}

} // namespace

// Logs as the strand program writes them: its housekeeping line naming the file it writes, then
// the received texts as they arrived.
class BackfillLog : public Backfill {
protected:
    // Each received text becomes one entry line with category "I", so several frames in one text
    // share a line. The lines are joined by CR LF and end with one.
    QString writeLog(const QString& name, const QString& writtenAs, const QList<QByteArray>& received) {
        const QDateTime at(QDate(2024, 3, 2), QTime(8, 0));
        QStringList lines;
        // With no housekeeping line, only the file name can name the strand.
        if (!writtenAs.isEmpty())
            lines << "08:00:00:000;LOG       ;Create Logfile C:\\Gemeinsame Dateien\\BURNLINE\\" + writtenAs +
                         ";";
        for (const QByteArray& text : received)
            lines << qz::TQZLogFile::FormatEntryLine(at, qz::TQZLogFile::PadCategory("I"),
                                                     QString::fromLatin1(text));
        const QString path = temp(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join("\r\n") + "\r\n").toLatin1());
        return path;
    }
    // Both the file name and the housekeeping line name STRANG1, matching order 7.
    QString strand1Log(const QList<QByteArray>& received) {
        return writeLog("BURNLINE_STRANG1_240302.Log", "BURNLINE_STRANG1_240302.Log", received);
    }
    // Order 7's rows as (SATZNR, U_DRM, STATUS), sorted by record number.
    QList<QVariantList> stored() {
        return htrbtest::Rows(db.conn(),
                              "SELECT SATZNR, U_DRM, STATUS FROM MESSDATEN WHERE AUFTRAGKEY = 7 ORDER "
                              "BY SATZNR");
    }
};

TEST_F(BackfillLog, AnswersAsReceivedSeveralInALineAndTheirStatusWithoutTheEndMark) {
    const QString path = strand1Log({statusFrame(7) + recordFrame(1), "D;", recordFrame(2) + statusFrame(7)});
    const ImportSummary s = ImportRecords(path, order, db.dm, names);
    EXPECT_EQ(s.stored, 2);
    EXPECT_EQ(s.skipped, 2); // the housekeeping line and the sent-like short text
    EXPECT_TRUE(s.complete());
    // Status answers only set context: they add no rows.
    EXPECT_EQ(stored(), (QList<QVariantList>{{1, 1200.0, "B"}, {2, 1200.0, "B"}}));
}

TEST_F(BackfillLog, NeverReplacesAStoredRecordAndSaysHowManyWereThere) {
    TMessdaten good = DistinctRecord(7, 2);
    good.U_DRM = 1200;
    good.STATUS = "B";
    // Record 2 is stored beforehand with U_DRM 1200; the log brings it again with U_DRM 0.
    ASSERT_EQ(db.dm.BackfillRecord(good).status, StoreStatus::Stored);
    const QString path = strand1Log({recordFrame(1, 1000), recordFrame(2, 0), recordFrame(3, 1000)});
    const ImportSummary s = ImportRecords(path, order, db.dm, names);
    EXPECT_EQ(s.stored, 2);
    EXPECT_EQ(s.alreadyStored, 1);
    EXPECT_TRUE(s.complete());
    EXPECT_EQ(s.text("x.Log"), "x.Log: 2 nachgetragen, 1 bereits vorhanden");
    // Record 2 keeps 1200: a stored record is counted as already there, never replaced.
    EXPECT_EQ(stored(), (QList<QVariantList>{{1, 1000.0, "B"}, {2, 1200.0, "B"}, {3, 1000.0, "B"}}));
}

TEST_F(BackfillLog, IncompleteTelegramIsRefusedWithFileAndLineNotZeroFilled) {
    const QByteArray whole = recordFrame(4);
    // The cut falls at the first comma past the middle, so each half is a partial telegram.
    const int cut = whole.indexOf(',', whole.size() / 2);
    QByteArray fields142 = recordFrame(5);
    // Removing the "," and "0" of the first ",0," drops exactly one field, hence the name.
    fields142.remove(fields142.indexOf(",0,"), 2); // one field less
    QByteArray glued = recordFrame(6);
    glued.chop(1);
    // With the "#" chopped off and a comma added, the two answers read as one overlong telegram.
    glued += ',' + recordFrame(7); // two answers without the end mark between them
    const struct {
        const char* name;
        QList<QByteArray> received;
        QString lines; // named in the problem
    } cases[] = {
        {"split over two lines", {recordFrame(1), whole.left(cut), whole.mid(cut)}, "Zeile 3:"},
        {"a field missing", {recordFrame(1), fields142}, "Zeile 3:"},
        {"two answers glued", {recordFrame(1), glued}, "Zeile 3:"},
        {"cut at the end of the log", {recordFrame(1), whole.left(cut)}, "Zeile 3:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case stores record 1 again, so the table is emptied first.
        htrbtest::Exec(db.conn(), "DELETE FROM MESSDATEN");
        const QString path = strand1Log(c.received);
        const ImportSummary s = ImportRecords(path, order, db.dm, names);
        EXPECT_EQ(s.stored, 1);
        // The incomplete telegram is refused outright rather than stored with missing fields set
        // to zero.
        EXPECT_EQ(s.refused, 1);
        EXPECT_FALSE(s.complete());
        ASSERT_EQ(s.problems.size(), 1);
        EXPECT_TRUE(s.problems[0].startsWith("BURNLINE_STRANG1_240302.Log, " + c.lines))
            << s.problems[0].toStdString();
        EXPECT_TRUE(s.problems[0].contains(QString::fromUtf8("unvollständig")))
            << s.problems[0].toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN"), 1); // record 1 only
    }
}

TEST_F(BackfillLog, UnreadableTelegramIsRefusedWithFileLineAndReason) {
    // Field n (from 1) of record 2's answer replaced.
    auto withField = [](int n, const QByteArray& value) {
        QByteArray frame = recordFrame(2);
        frame.chop(1);
        // The leading "D" and the chopped "#" are stripped before splitting, so field 1 is the
        // record number.
        QList<QByteArray> fields = frame.mid(1).split(',');
        fields[n - 1] = value;
        return "D" + fields.join(',') + "#";
    };
    const struct {
        QByteArray frame;
        const char* why;
    } cases[] = {
        {"D" + QByteArray(142, ',') + "#", "Feld 1 ist keine Zahl: \"\""},
        {withField(1, "0"), "Satznummer 0 ungültig"},
        {withField(2, "2024"), "Zeitstempel ungültig: \"2024\""},
        {withField(17, "1x2"), "Feld 17 ist keine Zahl: \"1x2\""},
        {withField(40, "12.5"), "Feld 40 ist keine Zahl: \"12.5\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        htrbtest::Exec(db.conn(), "DELETE FROM MESSDATEN");
        const ImportSummary s = ImportRecords(strand1Log({recordFrame(1), c.frame}), order, db.dm, names);
        EXPECT_EQ(s.stored, 1);
        EXPECT_EQ(s.refused, 1);
        ASSERT_EQ(s.problems.size(), 1);
        // The problem text is exact: the file, its line, the reason in parentheses and "nicht
        // nachgetragen".
        EXPECT_EQ(s.problems[0],
                  QString::fromUtf8("BURNLINE_STRANG1_240302.Log, Zeile 3: Datentelegramm unlesbar (%1), "
                                    "nicht nachgetragen")
                      .arg(QString::fromUtf8(c.why)));
        EXPECT_EQ(stored(), (QList<QVariantList>{{1, 1200.0, "B"}}));
    }
}

TEST_F(BackfillLog, LogOfAnotherStrandIsRefusedWhole) {
    const struct {
        const char* name;
        const char* writtenAs; // housekeeping line; empty: none
        const char* orderStrand;
        bool taken;
    } cases[] = {
        {"BURNLINE_STRANG1_240302.Log", "BURNLINE_STRANG1_240302.Log", "STRANG1", true},
        {"BURNLINE_STRANG2_240302.Log", "BURNLINE_STRANG2_240302.Log", "STRANG1", false},
        {"BURNLINE_STRANG2_240302.Log", "", "STRANG1", false},
        {"BURNLINE_strang1_240302.LOG", "", "STRANG1", true},              // letter case does not matter
        {"Nachtrag.log", "BURNLINE_STRANG2_240302.Log", "STRANG1", false}, // renamed: the lines tell
        {"BURNLINE_STRANG1_240302.Log", "BURNLINE_STRANG2_240302.Log", "STRANG1", false},
        {"Nachtrag.log", "", "STRANG1", false}, // strand not known
        {"BURNLINE_STRANG_SUED_2_240302.Log", "", "STRANG_SUED_2", true},
        {"BURNLINE_STRANG2_240302.Log", "", "", true}, // an order without strand takes any
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.writtenAs + " / " + c.orderStrand);
        htrbtest::Exec(db.conn(), "DELETE FROM MESSDATEN");
        TAuftragskopf h = order;
        h.STRANG = c.orderStrand;
        const QString path = writeLog(c.name, c.writtenAs, {recordFrame(1), recordFrame(2)});
        // The cases differ only in the file name, the housekeeping line and the order's strand.
        const ImportSummary s = ImportRecords(path, h, db.dm, names);
        EXPECT_EQ(s.stored, c.taken ? 2 : 0);
        EXPECT_EQ(s.complete(), c.taken);
        EXPECT_EQ(count("SELECT COUNT(*) FROM MESSDATEN"), c.taken ? 2 : 0);
        if (!c.taken) {
            ASSERT_EQ(s.problems.size(), 1);
            EXPECT_TRUE(s.problems[0].startsWith(c.name)) << s.problems[0].toStdString();
            // A refusal names the file first and ends with "nichts nachgetragen"; no record of the
            // log is stored.
            EXPECT_TRUE(s.problems[0].endsWith("nichts nachgetragen")) << s.problems[0].toStdString();
        }
    }
    // Several strands named in one log: which one is not known.
    const QString both =
        writeLog("BURNLINE_STRANG1_240302.Log", "BURNLINE_STRANG1_240302.Log", {recordFrame(1)});
    QFile f(both);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The appended "Open Logfile" line names a second strand, so the log names two.
    f.write("09:00:00:000;LOG       ;Open Logfile /x/BURNLINE_STRANG2_240302.Log;\r\n");
    f.close();
    // The log's single record is refused.
    EXPECT_EQ(ImportRecords(both, order, db.dm, names).refused, 1);
}

TEST_F(BackfillLog, RecordsFetchedWhileTheControllerHeldAnotherOrderAreRefused) {
    const QString path = strand1Log({statusFrame(99), recordFrame(1, 99), recordFrame(2, 99), statusFrame(0),
                                     statusFrame(7), recordFrame(1), statusFrame(99), recordFrame(3, 99)});
    const ImportSummary s = ImportRecords(path, order, db.dm, names);
    EXPECT_EQ(s.stored, 1);
    EXPECT_EQ(s.refused, 3);
    ASSERT_EQ(s.problems.size(), 1);
    // The refused records are reported together as one problem that lists all their lines.
    EXPECT_EQ(s.problems[0],
              QString::fromUtf8("BURNLINE_STRANG1_240302.Log, Zeilen 3, 4, 9: Datensätze von Auftrag "
                                "99, nicht für M7 nachgetragen"));
    EXPECT_EQ(stored(), (QList<QVariantList>{{1, 1200.0, "B"}}));
}

TEST_F(BackfillLog, OrderRowIsReadAfreshNeverLoweredNorMovedBack) {
    // Meanwhile the strand program finished the order: 1500 records, "Versuch beendet", 0 h left.
    htrbtest::Exec(db.conn(), "UPDATE AUFTRAEGE SET ANZAHLDATENSAETZE = 1500, STATUS = 'Versuch beendet', "
                              "RESTLAUFZEIT = 0 WHERE AUFTRAGKEY = 7");
    TAuftragskopf stale = order; // the window's copy from before
    stale.ANZAHLDATENSAETZE = 500;
    stale.RESTLAUFZEIT = 1000;
    stale.Status = OrderStatus::Running;
    const struct {
        int record;
        int count;
    } cases[] = {{3, 1500}, {1600, 1600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const ImportSummary s = ImportRecords(strand1Log({recordFrame(c.record)}), stale, db.dm, names);
        EXPECT_EQ(s.stored, 1);
        // Status and remaining time stay as the row has them, despite the stale copy's Running and
        // 1000: the row is read anew, not taken from the caller's copy.
        EXPECT_EQ(htrbtest::Rows(db.conn(), "SELECT ANZAHLDATENSAETZE, STATUS, RESTLAUFZEIT, BEDIENER FROM "
                                            "AUFTRAEGE WHERE AUFTRAGKEY = 7"),
                  (QList<QVariantList>{{c.count, "Versuch beendet", 0.0, "AB"}}));
    }
}

TEST_F(Backfill, LogFramesOfALine) {
    // The 23-character prefix stands for the time stamp and category part before the ";".
    const QByteArray prefix(23, 'x');
    const QByteArray data = "D" + QByteArray(99, '1');
    const struct {
        QByteArray rest;
        bool terminated;
        std::vector<LogFrame> frames;
    } cases[] = {
        {";" + data, false, {{data, true}}},
        {";" + data + "\r\n", false, {{data, true}}},
        {";" + data + "#Z1,2#", true, {{data, true}, {"Z1,2", true}}},
        {";Z1,2#" + data, true, {{"Z1,2", true}, {data, false}}},
        {";#" + data + "#\r\n", true, {{data, true}}},
        {";", true, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        const std::vector<LogFrame> frames = FramesOfLogLine(prefix + c.rest, c.terminated);
        ASSERT_EQ(frames.size(), c.frames.size()) << c.rest.left(8).toStdString();
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].text, c.frames[i].text);
            EXPECT_EQ(frames[i].ended, c.frames[i].ended);
        }
    }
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
    for (const auto& c : cases) {
        const std::vector<LogFrame> frames = FramesOfLogLine(prefix + c.rest, false);
        EXPECT_EQ(frames.size() == 1 && IsDataFrame(frames[0]), c.taken) << c.rest.left(5).toStdString();
    }
}
