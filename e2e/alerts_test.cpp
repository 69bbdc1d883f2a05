// The floor at night as the alerts see it: three strand programs (real burnline processes) against
// simulated controllers with faults switched on, one database, and the board program with a recording
// alert command. A controller fault, a switched-off position, a cut link, a database outage and a
// killed strand program each reach the command once when they begin and once when they end.
#include "httpclient.h"

#include "orders.h"

#include <schema/tempdb.h>
#include <sim/controller.h>
#include <sim/server.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <htrbtest/db.h>
#include <map>
#include <memory>

using namespace htrb;

namespace {

constexpr int kStrands = 3;
constexpr double kSpeed = 60; // one simulated minute per second

// A long order: records every 10 simulated minutes; it never ends in this test.
constexpr e2e::OrderShape kShape{1000, 1000, 10, 10};

// A controller that already runs its strand's order. Strand 1 stops on a fault now and then and goes on
// by itself; strand 2 switches a position off at each limit event; strand 3 runs quietly.
struct Controller {
    explicit Controller(int key) {
        sim::ControllerOptions o = e2e::ControllerAtRealTime(key, kSpeed);
        o.limitEventEveryHours = key == 2 ? 0.5 : 0;
        o.switchOffOnLimit = key == 2;
        o.faultEveryHours = key == 1 ? 0.5 : 0;
        o.resumeAfterFaultMinutes = key == 1 ? 15 : 0;
        controller = std::make_unique<sim::Controller>(o);
        controller->setRecordObserver([this](const protocol::RecordAnswer& r) {
            times.insert(r.time);
            if (r.event == sim::TemperatureLimit || r.event == sim::CurrentLimit ||
                r.event == sim::GateCurrentLimit)
                switchedOff.insert(r.eventPosition % 100);
        });
        e2e::StartRunningOrder(*controller, key, kShape);
        listen(0);
    }
    void listen(quint16 at) {
        server = std::make_unique<sim::Server>(*controller, kSpeed);
        EXPECT_TRUE(server->listen(at));
        port = server->port();
    }
    std::unique_ptr<sim::Controller> controller;
    std::unique_ptr<sim::Server> server;
    quint16 port = 0;
    QSet<QDateTime> times; // of every record it made
    QSet<int> switchedOff; // positions it switched off at a limit event
};

// Processes events until `done` or the bound; the bound only keeps a broken run from hanging.
bool Until(const std::function<bool()>& done, int boundMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// One notice as the alert command received it.
struct Sent {
    QString strand, kind, text, input;
    bool ends() const { return text.endsWith(QStringLiteral("– behoben")); }
};

class Floor {
public:
    Floor() {
        reader.attach(db.params());
        for (int k = 1; k <= kStrands; ++k) {
            e2e::InsertRunningOrder(reader, k, kShape);
            controllers.push_back(std::make_unique<Controller>(k));
        }
        site = dir.filePath("site");
        QDir().mkpath(site + "/Config");
        // The recording alert command: what it got on standard input and in its environment, a line each.
        QFile script(dir.filePath("alarm.sh"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "text=$(cat)\n"
            "printf '%s\\t%s\\t%s\\t%s\\n' \"$HTRB_ALARM_STRANG\" \"$HTRB_ALARM_ART\" \"$HTRB_ALARM_TEXT\" "
            "\"$text\" >> \"$1\"\n");
        script.close();
        QFile ini(site + "/Config/KALMERON.INI");
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(siteIni());
        ini.close();
    }
    ~Floor() {
        if (board) board->kill();
        for (auto& p : programs)
            if (p) p->kill();
        if (board) board->waitForFinished(10000);
        for (auto& p : programs)
            if (p) p->waitForFinished(10000);
    }

    QByteArray siteIni() const {
        QByteArray ini = "[PROGRAMM]\r\nAnzahlStraenge=3\r\n";
        for (int k = 1; k <= kStrands; ++k)
            ini += QStringLiteral("Strang%1=Strang %1\r\n").arg(k).toLatin1();
        ini += "[HTRB_DB]\r\nserver name=" + db.path().toUtf8() + "\r\n";
        const QString password = schema::TestServerPassword();
        if (!password.isEmpty()) ini += "Password=" + password.toUtf8() + "\r\n";
        for (int k = 1; k <= kStrands; ++k)
            ini += QStringLiteral(
                       "[%1]\r\nIPAdresse=127.0.0.1\r\nPort=%2\r\nStatusFrequenz=200\r\nTimeout=2000\r\n")
                       .arg(e2e::Strand(k))
                       .arg(controllers[k - 1]->port)
                       .toLatin1();
        // Short times so that the floor's night passes in a few minutes; a strand program silent for a
        // minute counts as stopped, long enough for the strands to attach again after the outage.
        ini += "[BOARD]\r\nVeraltet_Minuten=1\r\n[ALARM]\r\nOffline_Minuten=0,1\r\nDB_Minuten=0,1\r\n"
               "Befehl=/bin/sh " +
               dir.filePath("alarm.sh").toUtf8() + " " + dir.filePath("sent.txt").toUtf8() +
               "\r\n[BACKUP]\r\nOrdner=" + dir.filePath("keine-sicherung").toUtf8() + "\r\n";
        return ini;
    }

    void startStrand(int k) {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(site);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(HTRB_BURNLINE, {e2e::Strand(k)});
        EXPECT_TRUE(p->waitForStarted());
        programs[k - 1] = std::move(p);
    }
    void startBoard() {
        board = std::make_unique<QProcess>();
        board->setWorkingDirectory(site);
        board->start(HTRB_BURNBOARD, {"--port", "0"});
        QByteArray out;
        Until(
            [&] {
                out += board->readAllStandardOutput();
                return out.contains("http://") || board->state() == QProcess::NotRunning;
            },
            60000);
        ASSERT_TRUE(out.contains("http://127.0.0.1:")) << out.toStdString();
        port = out.mid(out.indexOf("127.0.0.1:") + 10).split('/').first().toUShort();
    }

    QJsonArray strands() {
        const boardtest::HttpAnswer answer = boardtest::Get(port, "/api/strands");
        return QJsonDocument::fromJson(answer.body).array();
    }
    QJsonObject strandRow(int k) {
        for (const QJsonValue& s : strands())
            if (s["strand"].toString() == e2e::Strand(k)) return s.toObject();
        return {};
    }

    QList<Sent> sent() const {
        QFile file(dir.filePath("sent.txt"));
        QList<Sent> all;
        if (!file.open(QIODevice::ReadOnly)) return all;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QStringList f = QString::fromUtf8(line).split('\t');
            if (f.size() == 4) all.append({f[0], f[1], f[2], f[3]});
        }
        return all;
    }
    // Notices of this strand and kind that begin (false) or end (true).
    int count(const QString& s, const QString& kind, bool ends) const {
        int n = 0;
        for (const Sent& x : sent())
            n += x.strand == s && x.kind == kind && x.ends() == ends;
        return n;
    }

    schema::TempDatabase db;
    fb::Connection reader;
    std::vector<std::unique_ptr<Controller>> controllers;
    QTemporaryDir dir;
    QString site;
    std::unique_ptr<QProcess> programs[kStrands];
    std::unique_ptr<QProcess> board;
    quint16 port = 0;
};

} // namespace

TEST(FloorAlerts, EachTroubleReachesTheCommandOnceWhenItBeginsAndOnceWhenItEnds) {
    Floor f;
    for (int k = 1; k <= kStrands; ++k)
        f.startStrand(k);
    f.startBoard();

    // The board shows the three strands as their controllers run them.
    ASSERT_TRUE(Until(
        [&] {
            const QJsonArray all = f.strands();
            int ready = 0;
            for (const QJsonValue& s : all)
                ready += s["running"].toBool() && s["online"].toBool() && s["records"].toInt() > 0 &&
                         !s["lastRecord"].isNull();
            return ready == kStrands;
        },
        90000))
        << QJsonDocument(f.strands()).toJson().toStdString();
    for (int k = 1; k <= kStrands; ++k) {
        const QJsonObject s = f.strandRow(k);
        const Controller& c = *f.controllers[k - 1];
        EXPECT_EQ(s["order"].toString(), QStringLiteral("E2E-%1").arg(k));
        EXPECT_LE(s["records"].toInt(), c.controller->lastRecordNumber()) << k;
        // the time of the last stored record is that of a record this controller made
        const QDateTime last = QDateTime::fromString(s["lastRecord"].toString(), Qt::ISODate);
        EXPECT_TRUE(c.times.contains(last)) << k << " " << s["lastRecord"].toString().toStdString();
        const QJsonArray positions = s["positions"].toArray();
        ASSERT_EQ(positions.size(), 9);
        const double tc =
            QString(positions[4]["tc"].toString()).replace('.', "").replace(',', '.').toDouble();
        EXPECT_GT(tc, 20) << k; // the plate warms towards 125 °C
        EXPECT_LE(tc, 130) << k;
        EXPECT_NEAR(s["remainingHours"].toDouble() + s["hoursRun"].toDouble(), 1000, 1e-6);
    }
    EXPECT_EQ(f.strandRow(3)["state"].toString(), "AKTIV");
    EXPECT_EQ(f.strandRow(3)["fault"].toString(), "");

    // A controller fault on strand 1 that ends by itself; a position switched off on strand 2.
    ASSERT_TRUE(Until([&] { return f.count(e2e::Strand(1), "Stoerung", true) >= 1; }, 180000));
    ASSERT_TRUE(Until([&] { return f.count(e2e::Strand(2), "Position", false) >= 1; }, 180000));
    // The board shows off the positions the controller switched off, each with its event (compared
    // until both agree: the controller switches the next one off now and then).
    QString shown;
    ASSERT_TRUE(Until(
        [&] {
            QSet<int> off;
            shown.clear();
            for (const QJsonValue& p : f.strandRow(2)["positions"].toArray()) {
                if (!p["off"].toBool()) continue;
                const int n = p["position"].toInt();
                if (p["event"].toString().endsWith(QStringLiteral("[%1]").arg(n))) off.insert(n);
                shown += QString::number(n) + ": " + p["event"].toString() + "; ";
            }
            return !off.isEmpty() && off == f.controllers[1]->switchedOff;
        },
        60000))
        << shown.toStdString();

    // The link of strand 3 is cut and comes back.
    const quint16 port3 = f.controllers[2]->port;
    f.controllers[2]->server.reset();
    ASSERT_TRUE(Until([&] { return f.count(e2e::Strand(3), "Offline", false) == 1; }, 120000));
    f.controllers[2]->listen(port3);
    ASSERT_TRUE(Until([&] { return f.count(e2e::Strand(3), "Offline", true) == 1; }, 120000));

    // The database is shut down and comes back.
    f.reader.detach();
    htrbtest::Gfix(f.db.params(), {"-shut", "full", "-force", "0"});
    const bool outageNoticed = Until([&] { return f.count({}, "Datenbank", false) == 1; }, 120000);
    htrbtest::Gfix(f.db.params(), {"-online"});
    ASSERT_TRUE(outageNoticed);
    ASSERT_TRUE(Until([&] { return f.count({}, "Datenbank", true) == 1; }, 120000));

    // Strand 3's program is killed, and started again.
    f.programs[2]->kill();
    f.programs[2]->waitForFinished(10000);
    ASSERT_TRUE(Until([&] { return f.count(e2e::Strand(3), "Strangprogramm", false) == 1; }, 180000));
    f.startStrand(3);
    ASSERT_TRUE(Until([&] { return f.count(e2e::Strand(3), "Strangprogramm", true) == 1; }, 120000));
    // one more round of the board, so that a second notice would have been sent
    const int before = f.sent().size();
    Until([&] { return f.sent().size() > before; }, 6000);

    const QList<Sent> all = f.sent();
    QString story;
    for (const Sent& x : all)
        story += x.strand + " " + x.kind + " " + x.text + "\n";
    SCOPED_TRACE(story.toStdString());

    // What the command got on standard input is the text in its environment.
    for (const Sent& x : all)
        EXPECT_EQ(x.input, x.text);
    // Each trouble once when it begins and once when it ends.
    EXPECT_EQ(f.count(e2e::Strand(3), "Offline", false), 1);
    EXPECT_EQ(f.count(e2e::Strand(3), "Offline", true), 1);
    EXPECT_EQ(f.count({}, "Datenbank", false), 1);
    EXPECT_EQ(f.count({}, "Datenbank", true), 1);
    EXPECT_EQ(f.count(e2e::Strand(3), "Strangprogramm", false), 1);
    EXPECT_EQ(f.count(e2e::Strand(3), "Strangprogramm", true), 1);
    // Faults of strand 1: each begins once and ends before the next begins.
    int openFaults = 0;
    for (const Sent& x : all) {
        if (x.kind != "Stoerung") continue;
        EXPECT_EQ(x.strand, e2e::Strand(1));
        openFaults += x.ends() ? -1 : 1;
        EXPECT_GE(openFaults, 0);
        EXPECT_LE(openFaults, 1);
    }
    // Switched-off positions of strand 2: once each, with the controller's event for that position;
    // they stay off until the next order, so none ends.
    QSet<QString> positions;
    static const QRegularExpression named(QStringLiteral("Position (\\d) abgeschaltet: Grenzwertverletzung "
                                                         "(T|I\\+|I-|Ig\\+|Ig-)\\[(\\d)\\]$"));
    for (const Sent& x : all) {
        if (x.kind != "Position") continue;
        EXPECT_EQ(x.strand, e2e::Strand(2));
        EXPECT_FALSE(x.ends());
        const QRegularExpressionMatch m = named.match(x.text);
        ASSERT_TRUE(m.hasMatch()) << x.text.toStdString();
        EXPECT_EQ(m.captured(1), m.captured(3));
        EXPECT_FALSE(positions.contains(m.captured(1))) << x.text.toStdString();
        positions.insert(m.captured(1));
    }
    // Nothing else: no strand but 3 lost its link or its program, no order finished.
    for (const Sent& x : all)
        EXPECT_TRUE(x.kind == "Stoerung" || x.kind == "Position" || x.kind == "Datenbank" ||
                    (x.strand == e2e::Strand(3) && (x.kind == "Offline" || x.kind == "Strangprogramm")))
            << x.strand.toStdString() << " " << x.text.toStdString();

    // Every alert is kept: the ones that ended with their end.
    f.reader.attach(f.db.params());
    EXPECT_EQ(
        htrbtest::Scalar(f.reader, "SELECT COUNT(*) FROM ALARME WHERE ART = 'Offline' AND ENDE IS NOT NULL"),
        1);
    EXPECT_EQ(htrbtest::Scalar(
                  f.reader, "SELECT COUNT(*) FROM ALARME WHERE ART = 'Strangprogramm' AND ENDE IS NOT NULL"),
              1);
}
