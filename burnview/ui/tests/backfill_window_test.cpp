// "nachtragen" in the evaluation window: the gaps of the chosen order, what becomes of each file,
// and clicks at the wrong moment.
#include "uisite.h"

#include "view/dumpfile.h"

#include <QFile>
#include <QProcess>
#include <htrbtest/db.h>
#include <htrbtest/messages.h>
#include <protocol/record.h>
#include <qzlib/dialogs.h>
#include <qzlib/log.h>
#include <qzlib/str.h>

using namespace viewtest;

namespace {

// Record n of order 1 as the controller sent it ("D…#"), at the time Record(1, n) has.
QByteArray recordFrame(int n, double udrm) {
    protocol::RecordAnswer a;
    a.number = n;
    // One hour per record from 01.03.2024 06:00, so n = 4 is stamped 09:00, the same as Record(1,
    // 4).
    a.time = QDateTime(QDate(2024, 3, 1), QTime(6, 0)).addSecs(3600 * (n - 1));
    // Counts down one hour per record from 3600000 s; n = 4 gives 3589200.
    a.remainingSeconds = 3600000 - 3600 * (n - 1);
    // The only measured value set; callers choose it so that the stored U_DRM shows whether the
    // log's copy went in.
    a.values.U_DRM = udrm;
    a.values.STATUS = "B";
    return protocol::EncodeRecordAnswer(a);
}

// A traffic log of `strand`'s program holding the given answers, one per line, in Temppath.
QString writeLog(const QString& strand, const QList<QByteArray>& received) {
    // The name carries the strand, which the back-fill compares with the order's STRANG, as the
    // STRANG2 case shows; every log written here ends in _240302.
    const QString name = "BURNLINE_" + strand + "_240302.Log";
    QStringList lines{"08:00:00:000;LOG       ;Create Logfile /daten/" + name + ";"};
    // Each answer becomes one entry line, all stamped 02.03.2024 08:00 under category I.
    for (const QByteArray& text : received)
        lines << qz::TQZLogFile::FormatEntryLine(QDateTime(QDate(2024, 3, 2), QTime(8, 0)),
                                                 qz::TQZLogFile::PadCategory("I"), QString::fromLatin1(text));
    const QString path = qz::JoinPath(qz::paths().Temppath, name);
    QFile f(path);
    // EXPECT_TRUE is used because gtest's ASSERT macros only work in functions returning void; a
    // failed open still returns the path.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Lines end in CRLF, the last one too, and are written as Latin-1.
    f.write((lines.join("\r\n") + "\r\n").toLatin1());
    return path;
}

QString tempFile(const QString& name) {
    return qz::JoinPath(qz::paths().Temppath, name);
}

class BackfillWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Binds order 1 to STRANG1, so BURNLINE_STRANG1 logs belong to it and STRANG2 logs do not.
        htrbtest::Exec(s.db.conn(), "UPDATE AUFTRAEGE SET STRANG = 'STRANG1' WHERE AUFTRAGKEY = 1");
        // Every box the window opens is recorded in boxes and answered Ok at once, so no test
        // blocks on a dialog.
        qz::SetDialogAnswerer([this](const qz::DialogRequest& r) {
            boxes << r;
            return qz::DialogResult{qz::DialogAnswer::Ok, {}};
        });
    }
    // Removes the answerer so it cannot reach boxes after the fixture is gone.
    void TearDown() override { qz::SetDialogAnswerer(nullptr); }
    // gfix on the window's database, as an administrator runs it (the engine settings are in this
    // process's environment).
    static void gfix(const QStringList& args) {
        QProcess gfix;
        // Runs gfix against HTRB_519.fdb in Datapath with the administrator login, placing the
        // caller's args before the database path.
        gfix.start("gfix", QStringList{"-user", "SYSDBA", "-password", "gravelpit"} + args +
                               QStringList{qz::JoinPath(qz::paths().Datapath, "HTRB_519.fdb")});
        // Waits up to 60 s; a timeout or a non-zero exit fails the test and shows gfix's error
        // output.
        ASSERT_TRUE(gfix.waitForFinished(60000));
        ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
    }
    // U_DRM of order 1 for the records matching where, in record order, as pairs to compare with
    // the expected lists.
    QList<QVariantList> stored(const QString& where) {
        return htrbtest::Rows(s.db.conn(), "SELECT SATZNR, U_DRM FROM MESSDATEN WHERE AUFTRAGKEY = 1 AND " +
                                               where + " ORDER BY SATZNR");
    }
    UiSite s;
    // Collects the messages logged while the fixture lives; the first test expects no errors in
    // it.
    htrbtest::RecordingSink messages;
    QList<qz::DialogRequest> boxes; // the boxes the window opened, answered at once
};

} // namespace

TEST_F(BackfillWindow, ShowsTheGapsOfTheOrderAndFillsExactlyThem) {
    s.main->chooseOrder("M100");
    // With all 30 records stored, there is no gap.
    EXPECT_EQ(s.main->gapsText(), "keine");
    // Deletes six records; the second chooseOrder reads the order again, and the run 7-9 is shown
    // as a range.
    htrbtest::Exec(s.db.conn(), "DELETE FROM MESSDATEN WHERE SATZNR IN (5, 7, 8, 9, 12, 20)");
    s.main->chooseOrder("M100");
    EXPECT_EQ(s.main->gapsText(), QString::fromUtf8("5, 7-9, 12, 20 (6 Sätze)"));
    // 30 - 6 = 24.
    EXPECT_EQ(s.main->recordCountText(), QString::fromUtf8("24 Sätze"));

    // The log holds records 4 … 13 with other values than the stored ones: only the gaps are filled;
    // record 20 is not in it.
    QList<QByteArray> received;
    for (int n = 4; n <= 13; ++n)
        received << recordFrame(n, 2000 + n);
    const QString log = writeLog("STRANG1", received);
    s.main->chooseBackfillFiles = [&] { return QStringList{log}; };
    s.main->backfill();

    // The log holds every gap but 20, so five are filled: 24 + 5 = 29, and 20 is the only gap
    // left.
    EXPECT_EQ(s.main->gapsText(), "20 (1 Satz)");
    EXPECT_EQ(s.main->recordCountText(), QString::fromUtf8("29 Sätze"));
    // Stored records keep 1000 + n (4, 6, 10, 11, 13), while filled ones take the log's 2000 + n.
    EXPECT_EQ(stored("SATZNR BETWEEN 4 AND 13"), (QList<QVariantList>{{4, 1004.0},
                                                                      {5, 2005.0},
                                                                      {6, 1006.0},
                                                                      {7, 2007.0},
                                                                      {8, 2008.0},
                                                                      {9, 2009.0},
                                                                      {10, 1010.0},
                                                                      {11, 1011.0},
                                                                      {12, 2012.0},
                                                                      {13, 1013.0}}));
    EXPECT_FALSE(QFile::exists(log)); // every record of it is in the database
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
    // One info box sums up the run: five filled, and five (4, 6, 10, 11, 13) already present.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].kind, qz::DialogKind::Info);
    EXPECT_EQ(
        boxes[0].text,
        QString::fromUtf8("Nachtragen für M100:<BR>BURNLINE_STRANG1_240302.Log: 5 nachgetragen, 5 bereits "
                          "vorhanden<BR>Lücken: 20 (1 Satz)"));
    // The back-fill is in the change trail with its file and what became of its records.
    ASSERT_NE(s.main->trailQueue(), nullptr);
    // Waits, up to 60 s, until the trail queue reports its entries written, before PROTOKOLL is
    // read.
    ASSERT_TRUE(s.main->trailQueue()->waitWritten(std::chrono::seconds(60)));
    // One NACHTRAG row, for order 1, with the file name as FELD and the file's part of the summary
    // as BESCHREIBUNG.
    EXPECT_EQ(htrbtest::Rows(s.db.conn(),
                             "SELECT AUFTRAGKEY, FELD, BESCHREIBUNG FROM PROTOKOLL WHERE ART = 'NACHTRAG'"),
              (QList<QVariantList>{
                  {1, "BURNLINE_STRANG1_240302.Log",
                   QString::fromUtf8("BURNLINE_STRANG1_240302.Log: 5 nachgetragen, 5 bereits vorhanden")}}));
}

TEST_F(BackfillWindow, KeepsEveryFileWhoseRecordsAreNotAllInTheDatabase) {
    s.main->chooseOrder("M100");
    const QString failing = tempFile("F40000-17.txt"), good = tempFile("F1-31.txt"),
                  there = tempFile("F1-3.txt");
    WriteDumpFile(failing, Record(40000, 17)); // MESSDATEN cannot hold this key
    WriteDumpFile(good, Record(1, 31));
    // Record 3 is among the 30 stored by UiSite, so this file brings nothing new.
    WriteDumpFile(there, Record(1, 3));
    // A log of STRANG2, while order 1 belongs to STRANG1.
    const QString otherStrand = writeLog("STRANG2", {recordFrame(32, 1)});
    QByteArray cut = recordFrame(33, 1);
    // Dropping the last 40 bytes leaves the frame for record 33 incomplete.
    cut.chop(40);
    const QString cutLog = tempFile("BURNLINE_STRANG1_240303.Log");
    QFile::copy(writeLog("STRANG1", {recordFrame(34, 1034), cut}), cutLog);
    s.main->chooseBackfillFiles = [&] { return QStringList{failing, good, there, otherStrand, cutLog}; };
    s.main->backfill();

    // Kept, because its record could not be stored.
    EXPECT_TRUE(QFile::exists(failing));
    EXPECT_FALSE(QFile::exists(good));
    EXPECT_FALSE(QFile::exists(there)); // already stored: it is in the database
    EXPECT_TRUE(QFile::exists(otherStrand));
    EXPECT_TRUE(QFile::exists(cutLog));
    // Only records 31 and 34 are new above 30.
    EXPECT_EQ(stored("SATZNR > 30"), (QList<QVariantList>{{31, 1031.0}, {34, 1034.0}}));
    ASSERT_EQ(boxes.size(), 1);
    // Any failing file turns the summary into an error box, which still lists what went in and
    // what stays.
    EXPECT_EQ(boxes[0].kind, qz::DialogKind::Error);
    const QString shown = boxes[0].text;
    for (const char* part :
         {"Fehler in Nachtragen: F40000-17.txt (Auftrag 40000, Satz 17): ", "out of range",
          "F40000-17.txt bleibt erhalten", "F1-31.txt: 1 nachgetragen",
          "F1-3.txt: 0 nachgetragen, 1 bereits vorhanden",
          "BURNLINE_STRANG2_240302.Log ist das Protokoll von STRANG2",
          "BURNLINE_STRANG2_240302.Log bleibt erhalten",
          "BURNLINE_STRANG1_240303.Log, Zeile 3: Datentelegramm unvollständig", "Lücken: 32-33 (2 Sätze)"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(part))) << part << "\n" << shown.toStdString();
    // 32 and 33 never arrived: one is in the wrong strand's log and the other is cut.
    EXPECT_EQ(s.main->gapsText(), QString::fromUtf8("32-33 (2 Sätze)"));
}

TEST_F(BackfillWindow, ClicksAtTheWrongMoment) {
    // No order chosen: nothing to back-fill into, no file dialog.
    int asked = 0;
    s.main->chooseBackfillFiles = [&] {
        ++asked;
        return QStringList{};
    };
    // With no order chosen, backfill returns before asking for files.
    s.main->backfill();
    EXPECT_EQ(asked, 0);

    // "nachtragen" again and "&Schließen" while the back-fill is at work: the second back-fill is not
    // started, the window closes when the first has ended.
    s.main->chooseOrder("M100");
    const QString good = tempFile("F1-31.txt");
    WriteDumpFile(good, Record(1, 31));
    // Runs inside the first back-fill, so the nested backfill, the order change and the close all
    // arrive while it is at work.
    s.main->chooseBackfillFiles = [&] {
        ++asked;
        s.main->backfill();
        s.main->chooseOrder("M200");
        s.main->closeProgram();
        return QStringList{good};
    };
    s.main->backfill();
    // The nested backfill never asked for files.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(good));
    // The order change made during the run is not taken.
    EXPECT_EQ(s.main->order().MESSNR, "M100");
    EXPECT_FALSE(s.main->isVisible());
    // Closing detached the data module's database, so a fresh connection checks that record 31
    // went in.
    EXPECT_FALSE(s.dm.htrbDB().connected());
    htrb::fb::ConnectParams p;
    p.database = qz::JoinPath(qz::paths().Datapath, "HTRB_519.fdb");
    htrb::fb::Connection c;
    c.attach(p);
    EXPECT_EQ(htrbtest::Scalar(c, "SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = 1 AND SATZNR = 31"), 1);
}

TEST_F(BackfillWindow, DatabaseShutDownDuringTheBackfillLosesNoFile) {
    // Reconnect attempts do not wait between tries.
    s.dm.setReconnectPause(std::chrono::milliseconds(0));
    s.main->chooseOrder("M100");
    const QString first = tempFile("F1-31.txt"), last = tempFile("F1-34.txt");
    WriteDumpFile(first, Record(1, 31));
    const QString log = writeLog("STRANG1", {recordFrame(32, 1032), recordFrame(33, 1033)});
    WriteDumpFile(last, Record(1, 34));
    s.main->chooseBackfillFiles = [&] { return QStringList{first, log, last}; };

    // Forces a full shutdown of the database at once, before the run starts.
    gfix({"-shut", "full", "-force", "0"});
    s.main->backfill();
    // No file is deleted, the ones after the first failure included.
    for (const QString& file : {first, log, last})
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    ASSERT_EQ(boxes.size(), 1);
    // The first file's failure carries the engine's text, and the two later files are listed as
    // not back-filled.
    const QString shown = boxes.last().text;
    for (const char* part :
         {"Fehler in Nachtragen: F1-31.txt: Datenbank nicht erreichbar: ", "shutdown",
          "F1-31.txt bleibt erhalten", "BURNLINE_STRANG1_240302.Log nicht nachgetragen, bleibt erhalten",
          "F1-34.txt nicht nachgetragen, bleibt erhalten"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(part))) << part << "\n" << shown.toStdString();

    // Online again: the same files go in and only then away.
    gfix({"-online"});
    // The same list of files, now with the database online.
    s.main->backfill();
    for (const QString& file : {first, log, last})
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(stored("SATZNR > 30"),
              (QList<QVariantList>{{31, 1031.0}, {32, 1032.0}, {33, 1033.0}, {34, 1034.0}}));
    // Records 31 to 34 join the 30 stored ones, leaving no gap.
    EXPECT_EQ(s.main->gapsText(), "keine");
}
