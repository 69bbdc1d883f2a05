// The burnboard program itself: it starts from a site's configuration, serves on 127.0.0.1 unless told
// otherwise, shows the strands of the site's database and ends on SIGTERM.
#include "httpclient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <live/livestate.h>
#include <schema/tempdb.h>

using namespace boardtest;
using namespace htrb;

TEST(BurnboardProgram, ServesTheSiteOnLoopbackAndEndsOnSigterm) {
    schema::TempDatabase db;
    {
        // The connection exists only within this block, before the program starts.
        fb::Connection c;
        c.attach(db.params());
        ASSERT_TRUE(live::WriteLiveRow(c, "STRANG_1", {{"state", "AKTIV"}, {"online", true}}));
    }
    QTemporaryDir site;
    ASSERT_TRUE(QDir(site.path()).mkpath("Config"));
    // The program is started in the site folder and reads Config/KALMERON.INI there: the database
    // path, and a logs folder for CommonfilePath.
    QFile ini(site.filePath("Config/KALMERON.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[HTRB_DB]\r\nserver name=" + db.path().toUtf8() +
              "\r\n[PATH]\r\nCommonfilePath=" + site.filePath("logs").toUtf8() + "\r\n");
    ini.close();

    QProcess board;
    board.setWorkingDirectory(site.path());
    // With port 0 the port is known only from the URL the program prints.
    board.start(HTRB_BURNBOARD, {"--port", "0"});
    QByteArray out;
    // Polls for up to 6000 × 10 ms, stopping once a URL is printed or the program has ended.
    for (int i = 0; i < 6000 && !out.contains("http://") && board.state() != QProcess::NotRunning; ++i) {
        board.waitForReadyRead(10);
        out += board.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("http://127.0.0.1:")) << out.toStdString();
    const quint16 port = out.mid(out.indexOf("127.0.0.1:") + 10).split('/').first().toUShort();
    const HttpAnswer strands = Get(port, "/api/strands");
    EXPECT_EQ(strands.status, 200);
    EXPECT_TRUE(strands.body.contains("\"strand\":\"STRANG_1\"")) << strands.body.toStdString();
    EXPECT_EQ(Get(port, "/gibt-es-nicht").status, 404);

    // On Unix, terminate() sends SIGTERM; the program must end by itself with exit code 0.
    board.terminate();
    ASSERT_TRUE(board.waitForFinished(20000));
    EXPECT_EQ(board.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(board.exitCode(), 0);
}
