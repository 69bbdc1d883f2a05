// The board's paths over real HTTP on 127.0.0.1, against a real database holding three strands.
#include "httpclient.h"

#include <boardserver/boardsite.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <htrbtest/db.h>
#include <live/livestate.h>
#include <schema/tempdb.h>

using namespace board;
using namespace htrb;
using namespace boardtest;
using htrbtest::Exec;

namespace {

// Builds the state a strand program reports, with nine positions whose currents are texts with a
// decimal comma; position 4 is marked off and its negative-side current is "-,-".
QJsonObject StrandState(const QString& state, const QString& color, const QString& fault,
                        const QString& order, int key) {
    QJsonArray positions;
    for (int n = 1; n <= 9; ++n)
        positions.append(QJsonObject{{"position", n},
                                     {"tc", QStringLiteral("125,%1").arg(n)},
                                     {"iDrm", "0,012"},
                                     {"iRrm", n == 4 ? "-,-" : "0,020"},
                                     {"off", n == 4}});
    // The records, total hours and remaining hours match the AUFTRAEGE row that Board inserts for
    // order 7.
    return {{"online", true},        {"state", state},    {"stateColor", color},     {"fault", fault},
            {"order", order},        {"orderKey", key},   {"type", "IGBT 1200"},     {"records", 12},
            {"hoursTotal", 1000},    {"hoursRun", 250.5}, {"remainingHours", 749.5}, {"offlineSince", ""},
            {"positions", positions}};
}

// Fixture: a temporary database with order 7 on STRANG_1 and its 12 records, live rows for three
// strands, then the model refreshed and the board routes started. Everything is written before
// model.refresh(), so the first snapshot holds it, and routes are added before gate.start().
struct Board {
    Board() {
        c.attach(db.params());
        Exec(c,
             "INSERT INTO AUFTRAEGE (AUFTRAGKEY, MESSNR, STRANG, TYP, STATUS, ANZAHLDATENSAETZE, "
             "RESTLAUFZEIT, DAUER_GESAMT_STD) VALUES (7, 'T-0007', 'STRANG_1', 'IGBT 1200', 'Versuch aktiv', "
             "12, 749.5, 1000)");
        addRecords(7, 12);
        EXPECT_TRUE(live::WriteLiveRow(c, "STRANG_1", StrandState("AKTIV", "#00ff00", "", "T-0007", 7)));
        // STRANG_2 reports a fault and carries no order (empty number, key 0).
        EXPECT_TRUE(
            live::WriteLiveRow(c, "STRANG_2", StrandState("Störung", "#ff0000", "Haube offen", "", 0)));
        EXPECT_TRUE(live::WriteLiveRow(c, "STRANG_3", StrandState("Standby", "#c0c0c0", "", "", 0)));
        // The third strand program last reported 12 minutes ago.
        Exec(c, "UPDATE LIVESTATUS SET AKTUALISIERT = DATEADD(-720 SECOND TO CURRENT_TIMESTAMP) "
                "WHERE STRANG = 'STRANG_3'");
        // The model reads the database here; rows written later, as in the escaping test, show
        // only after another refresh.
        model.refresh();
        AddBoardRoutes(gate, model);
        EXPECT_TRUE(gate.start());
    }
    // Records 1 … n of the order, one per hour, position p's positive-side current p * record number.
    void addRecords(int key, int n) {
        // Builds ", :i * 1, :i * 2, … , :i * 9", so position p's I_DRM column gets p times the
        // record number; record 5 of position 3 gives 15.
        QString values;
        for (int p = 1; p <= 9; ++p)
            values += QStringLiteral(", :i * %1").arg(p);
        // A single EXECUTE BLOCK inserts all n rows: SATZNR is i and ZEIT_STD is i - 1, so the
        // hours run from 0 to n - 1, and ZEITPUNKT is the base timestamp plus i hours, so record
        // 12 lies twelve hours after it.
        Exec(c, QStringLiteral(
                    "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                    "INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, ZEIT_STD, ZEITPUNKT, I_DRM_01, I_DRM_02, "
                    "I_DRM_03, I_DRM_04, I_DRM_05, I_DRM_06, I_DRM_07, I_DRM_08, I_DRM_09) VALUES "
                    "(%2, :i, :i - 1, DATEADD(:i HOUR TO TIMESTAMP '2026-01-01 00:00:00')%3); "
                    "i = i + 1; END END")
                    .arg(n)
                    .arg(key)
                    .arg(values));
    }
    // A wrong status or content type is reported with the path, but the body is still parsed; a
    // body that is not JSON yields a null document.
    QJsonDocument json(const QByteArray& path, int status = 200) {
        const HttpAnswer a = Get(gate.port(), path);
        EXPECT_EQ(a.status, status) << path.toStdString();
        EXPECT_TRUE(a.header("Content-Type").startsWith("application/json")) << path.toStdString();
        return QJsonDocument::fromJson(a.body);
    }

    // Members are built in this order and destroyed in reverse, so the gate stops before the model
    // and the connection go.
    schema::TempDatabase db;
    htrb::fb::Connection c;
    // The model gets the connection through this callable at each read, so detaching c makes later
    // reads fail.
    BoardModel model{[this]() -> htrb::fb::Connection& { return c; }};
    // Default options listen on the loopback address only.
    HttpGate gate{GateOptions{}};
};

// Linear search by "strand"; a missing strand yields an empty object, so the checks on it fail
// instead of crashing.
QJsonObject ByStrand(const QJsonArray& strands, const QString& strand) {
    for (const QJsonValue& s : strands)
        if (s["strand"].toString() == strand) return s.toObject();
    return {};
}

} // namespace

TEST(BoardSite, TheStrandsAsJson) {
    Board b;
    const QJsonArray strands = b.json("/api/strands").array();
    ASSERT_EQ(strands.size(), 3);
    const QJsonObject one = ByStrand(strands, "STRANG_1");
    for (const char* key : {"strand", "name", "running", "online", "state", "fault", "order", "records",
                            "lastRecord", "remainingHours", "updated", "positions", "alerts"})
        EXPECT_TRUE(one.contains(key)) << key;
    EXPECT_EQ(one["name"].toString(), "STRANG_1");
    EXPECT_TRUE(one["running"].toBool());
    EXPECT_EQ(one["state"].toString(), "AKTIV");
    EXPECT_EQ(one["order"].toString(), "T-0007");
    EXPECT_EQ(one["records"].toInt(), 12);
    // The time of record 12 (base plus 12 hours), taken from MESSDATEN and not from the live row.
    EXPECT_EQ(one["lastRecord"].toString(), "2026-01-01T12:00:00"); // record 12, from the database
    EXPECT_EQ(one["positions"].toArray().size(), 9);
    // Index 3 is position 4, the one StrandState switches off.
    EXPECT_TRUE(one["positions"][3]["off"].toBool());
    EXPECT_TRUE(QDateTime::fromString(one["updated"].toString(), Qt::ISODate).isValid());

    const QJsonObject two = ByStrand(strands, "STRANG_2");
    EXPECT_EQ(two["state"].toString(), "Störung");
    EXPECT_EQ(two["fault"].toString(), "Haube offen");
    // STRANG_2 has no order, so it has no last record.
    EXPECT_TRUE(two["lastRecord"].isNull());

    // Silent for longer than the stale time: not running, and how long it has been silent.
    const QJsonObject three = ByStrand(strands, "STRANG_3");
    EXPECT_FALSE(three["running"].toBool());
    // Board set STRANG_3's update time 720 seconds back; at least 720, since time passes during
    // the test.
    EXPECT_GE(three["ageSeconds"].toInt(), 720);
}

TEST(BoardSite, ThePageCarriesTheStrandsItShows) {
    Board b;
    const HttpAnswer a = Get(b.gate.port(), "/");
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.header("Content-Type").startsWith("text/html"));
    const QString page = QString::fromUtf8(a.body);
    EXPECT_TRUE(page.contains("HTRB Übersicht"));
    for (const char* text : {"STRANG_1", "STRANG_2", "STRANG_3", "Haube offen", "T-0007"})
        EXPECT_TRUE(page.contains(text)) << text;
}

// A strand's text cannot end the page's script: "<" goes into the page escaped.
TEST(BoardSite, StrandTextsCannotBreakOutOfThePage) {
    Board b;
    ASSERT_TRUE(live::WriteLiveRow(b.c, "STRANG_4",
                                   StrandState("</script><script>alert(1)</script>", "#fff", "<!--", "", 0)));
    b.model.refresh();
    const QByteArray page = Get(b.gate.port(), "/").body;
    EXPECT_FALSE(page.contains("alert(1)</script>"));
    EXPECT_FALSE(page.contains("<!--"));
    EXPECT_TRUE(page.contains("\\u003c/script>\\u003cscript>alert(1)"));
}

TEST(BoardSite, AnOrdersLeakageCurrentsOverTime) {
    Board b;
    const QJsonObject order = b.json("/api/orders/T-0007").object();
    EXPECT_EQ(order["order"].toString(), "T-0007");
    EXPECT_EQ(order["strand"].toString(), "STRANG_1");
    EXPECT_EQ(order["state"].toString(), "Versuch aktiv");
    EXPECT_EQ(order["records"].toInt(), 12);
    // All 12 records become points here; nothing is thinned.
    EXPECT_EQ(order["points"].toInt(), 12);
    // Record 12 has ZEIT_STD 12 - 1 = 11.
    EXPECT_EQ(order["hours"][11].toDouble(), 11);
    const QJsonArray drm = order["iDrm"].toArray();
    ASSERT_EQ(drm.size(), 9);
    // Index 2 is position 3 and index 4 is record 5: 3 * 5 = 15.
    EXPECT_EQ(drm[2][4].toDouble(), 15);       // position 3, record 5
    // addRecords writes no I_RRM columns, so they come back null.
    EXPECT_TRUE(order["iRrm"][0][0].isNull()); // not measured
}

// A long order is thinned to at most 2000 points per curve, keeping its first and last record.
TEST(BoardSite, ALongOrderIsThinned) {
    Board b;
    // Order 8 has only its key, number and strand.
    Exec(b.c, "INSERT INTO AUFTRAEGE (AUFTRAGKEY, MESSNR, STRANG) VALUES (8, 'T-0008', 'STRANG_2')");
    struct Case {
        int records;
        int maxPoints;
    };
    // Far above the cap, exactly at it, one over it, and a small order with a cap of 3.
    for (const Case c : {Case{4501, 2000}, Case{2000, 2000}, Case{2001, 2000}, Case{10, 3}}) {
        // Each case starts from no records, so the counts do not add up across cases.
        Exec(b.c, "DELETE FROM MESSDATEN WHERE AUFTRAGKEY = 8");
        b.addRecords(8, c.records);
        // Called on the model directly with an explicit cap; the optional is dereferenced because
        // order 8 exists.
        const QJsonObject order = *b.model.orderTrend("T-0008", c.maxPoints);
        const QJsonArray hours = order["hours"].toArray();
        EXPECT_LE(hours.size(), c.maxPoints) << c.records;
        // For 10 records with cap 3, this and the first and last hours (0 and 9) allow only 2 or 3
        // points.
        EXPECT_GE(hours.size(), c.maxPoints / 2) << c.records;
        EXPECT_EQ(hours.first().toDouble(), 0) << c.records;
        EXPECT_EQ(hours.last().toDouble(), c.records - 1) << c.records;
        // Position 9's curve has one value per hour.
        EXPECT_EQ(order["iDrm"][8].toArray().size(), hours.size()) << c.records;
    }
}

TEST(BoardSite, AnUnknownOrderIs404) {
    Board b;
    // The second path adds a quoted OR clause with encoded blanks; it must find nothing either.
    for (const QByteArray path : {"/api/orders/T-9999", "/api/orders/T-0007'%20OR%20'1'='1"}) {
        const QJsonObject answer = b.json(path, 404).object();
        EXPECT_EQ(answer["fehler"].toString(), "Auftrag nicht gefunden") << path.toStdString();
    }
}

// With the database gone the order path answers 500: neither the database's path nor its text.
TEST(BoardSite, ADatabaseFailureNamesNoPathOrServerText) {
    Board b;
    // The model's callable now returns a detached connection, so database reads fail.
    b.c.detach();
    const HttpAnswer a = Get(b.gate.port(), "/api/orders/T-0007");
    EXPECT_EQ(a.status, 500);
    EXPECT_FALSE(a.body.contains(b.db.folder().toUtf8()));
    EXPECT_FALSE(a.body.contains(".fdb"));
    EXPECT_FALSE(a.body.contains("SYSDBA"));
    // The strands from the refresh in Board are still served without the database.
    EXPECT_EQ(Get(b.gate.port(), "/api/strands").status, 200); // the strands read before stay
}

namespace {

// Debian's Chromium without a window: the page as a browser builds it (its scripts run within the
// virtual time budget), as a DOM dump or a picture.
QByteArray Browse(quint16 port, const QStringList& what, const QString& profile) {
    // Chromium runs in another thread while this thread processes events, so the gate in this
    // thread can answer it.
    return WhileServing<QByteArray>([=] {
        QProcess chromium;
        chromium.setProcessChannelMode(QProcess::SeparateChannels);
        // The virtual time budget lets the page's scripts run before the dump or picture, and the
        // given profile folder keeps Chromium's state there.
        chromium.start("chromium", QStringList{"--headless", "--no-sandbox", "--disable-gpu",
                                               "--no-first-run", "--user-data-dir=" + profile,
                                               "--virtual-time-budget=8000", "--window-size=1600,1000"} +
                                       what + QStringList{QStringLiteral("http://127.0.0.1:%1/").arg(port)});
        // After two minutes Chromium is killed; whatever it wrote so far is still returned.
        if (!chromium.waitForFinished(120000)) chromium.kill();
        return chromium.readAllStandardOutput();
    });
}

} // namespace

TEST(BoardSite, ABrowserShowsTheThreeStrandsWithTheirStates) {
    if (QStandardPaths::findExecutable("chromium").isEmpty()) GTEST_SKIP() << "chromium is not installed";
    Board b;
    QTemporaryDir profile;
    const QString dom = QString::fromUtf8(Browse(b.gate.port(), {"--dump-dom"}, profile.filePath("p")));
    // One element per strand, each with an id starting strand-STRANG_.
    EXPECT_EQ(dom.count("id=\"strand-STRANG_"), 3) << dom.toStdString();
    // "keine Meldung seit 12 min" follows from the 720 seconds set in Board, and "4 aus" from
    // position 4 being off.
    for (const char* text : {"AKTIV", "Störung", "Standby", "Haube offen", "keine Meldung seit 12 min",
                             "Strangprogramm läuft nicht", "Mess-Nr. <b>T-0007</b>", "4 aus"})
        EXPECT_TRUE(dom.contains(QString::fromUtf8(text))) << text;
    // The picture stays in the build folder to be looked at.
    const QString shot = QDir::current().filePath("board_screenshot.png");
    // Removed first, so the size check is on this run's picture.
    QFile::remove(shot);
    Browse(b.gate.port(), {"--screenshot=" + shot}, profile.filePath("p"));
    // More than 10000 bytes is taken as a rendered page.
    EXPECT_GT(QFileInfo(shot).size(), 10000);
}
