// Several stations on one database: three strand programs, each a real burnline process with its own
// simulated controller, store records while the evaluation's loader reads the same orders. On the
// test server (the .server run) everything goes over TCP; the controllers are on 127.0.0.1 either way.
#include "orders.h"

#include <schema/tempdb.h>
#include <sim/controller.h>
#include <sim/server.h>
#include <view/loader.h>
#include <view/recordtable.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <htrbtest/db.h>
#include <memory>
#include <qzlib/str.h>

using namespace htrb;

namespace {

constexpr int kStrands = 3;
constexpr double kSpeed = 600; // simulated seconds per second: a two-hour order in 12 s

// A two-hour order: records at the start, every 10 min in the first hour, every 20 min after it,
// and at the end.
constexpr e2e::OrderShape kShape{2, 1, 10, 20};

// A controller that already runs its strand's order, as when the operator started it before.
struct Controller {
    explicit Controller(int key) {
        controller = std::make_unique<sim::Controller>(e2e::ControllerAtRealTime(key, kSpeed));
        e2e::StartRunningOrder(*controller, key, kShape);
        server = std::make_unique<sim::Server>(*controller, kSpeed);
        EXPECT_TRUE(server->listen(0));
    }
    bool delivered() const {
        return controller->orderState() == sim::Finished && controller->undeliveredRecords() == 0;
    }
    std::unique_ptr<sim::Controller> controller;
    std::unique_ptr<sim::Server> server;
};

// The site all three programs start in: one configuration naming the database (and on a server its
// password), the strands and their controllers.
QByteArray siteIni(const QString& database, const std::vector<std::unique_ptr<Controller>>& controllers) {
    QByteArray ini = "[PROGRAMM]\r\nAnzahlStraenge=3\r\n";
    for (int k = 1; k <= kStrands; ++k)
        ini += QStringLiteral("Strang%1=Strang %1\r\n").arg(k).toLatin1();
    ini += "[HTRB_DB]\r\nserver name=" + database.toUtf8() + "\r\n";
    const QString password = schema::TestServerPassword();
    if (!password.isEmpty()) ini += "Password=" + password.toUtf8() + "\r\n";
    for (int k = 1; k <= kStrands; ++k)
        ini +=
            QStringLiteral("[%1]\r\nIPAdresse=127.0.0.1\r\nPort=%2\r\nStatusFrequenz=200\r\nTimeout=2000\r\n")
                .arg(e2e::Strand(k))
                .arg(controllers[k - 1]->server->port())
                .toLatin1();
    return ini;
}

void wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

} // namespace

TEST(Stations, ThreeStrandProgramsStoreEveryRecordOnceWhileTheEvaluationReads) {
    schema::TempDatabase db;
    fb::Connection reader;
    reader.attach(db.params());
    std::vector<std::unique_ptr<Controller>> controllers;
    for (int k = 1; k <= kStrands; ++k) {
        e2e::InsertRunningOrder(reader, k, kShape);
        controllers.push_back(std::make_unique<Controller>(k));
    }

    QTemporaryDir dir;
    const QString site = dir.filePath("site");
    QDir().mkpath(site + "/Config");
    QFile ini(site + "/Config/KALMERON.INI");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(siteIni(db.path(), controllers));
    ini.close();

    std::vector<std::unique_ptr<QProcess>> programs;
    for (int k = 1; k <= kStrands; ++k) {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(site);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(HTRB_BURNLINE, {e2e::Strand(k)});
        ASSERT_TRUE(p->waitForStarted());
        programs.push_back(std::move(p));
    }

    // The evaluation reads every order again and again while the programs write: counts only grow
    // and the records read are always whole and in order.
    std::vector<int> seen(kStrands, 0);
    int readsWhileWriting = 0;
    QElapsedTimer bound;
    bound.start();
    auto allDelivered = [&] {
        for (const auto& c : controllers)
            if (!c->delivered()) return false;
        return true;
    };
    while (!allDelivered() && bound.elapsed() < 180000) {
        for (int k = 1; k <= kStrands; ++k) {
            const auto table = view::LoadOrderRecords(reader, k);
            ASSERT_GE(table->rowCount(), seen[k - 1]) << e2e::Strand(k).toStdString();
            const auto numbers = table->numbers("SATZNR");
            for (int row = 0; row < table->rowCount(); ++row)
                ASSERT_EQ(numbers[row], row + 1) << e2e::Strand(k).toStdString() << " row " << row;
            seen[k - 1] = table->rowCount();
            ++readsWhileWriting;
        }
        for (auto& p : programs)
            ASSERT_EQ(p->state(), QProcess::Running) << p->readAll().toStdString();
        wait(100);
    }
    ASSERT_TRUE(allDelivered()) << "the controllers still hold records after 180 s";
    EXPECT_GT(readsWhileWriting, 3 * kStrands);

    // Each controller's records, 1 … its last number, once each; the last one may still be on its
    // way into the database when the controller has handed it out.
    for (int k = 1; k <= kStrands; ++k) {
        const int last = controllers[k - 1]->controller->lastRecordNumber();
        EXPECT_GE(last, 10);
        const QString where = QStringLiteral(" FROM MESSDATEN WHERE AUFTRAGKEY = %1").arg(k);
        QElapsedTimer t;
        t.start();
        while (htrbtest::Scalar(reader, "SELECT COUNT(*)" + where) < last && t.elapsed() < 20000)
            wait(100);
        EXPECT_EQ(htrbtest::Scalar(reader, "SELECT COUNT(*)" + where), last) << e2e::Strand(k).toStdString();
        EXPECT_EQ(htrbtest::Scalar(reader, "SELECT COUNT(DISTINCT SATZNR)" + where), last);
        EXPECT_EQ(htrbtest::Scalar(reader, "SELECT MIN(SATZNR)" + where), 1);
        EXPECT_EQ(htrbtest::Scalar(reader, "SELECT MAX(SATZNR)" + where), last);
    }
    EXPECT_EQ(htrbtest::Scalar(reader, "SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY NOT BETWEEN 1 AND 3"),
              0);

    for (auto& p : programs) {
        p->terminate();
        EXPECT_TRUE(p->waitForFinished(10000));
    }
    const QStringList dumps = QDir(site + "/Temp").entryList({"F*.txt"}, QDir::Files);
    EXPECT_TRUE(dumps.isEmpty()) << dumps.join(' ').toStdString();
}
