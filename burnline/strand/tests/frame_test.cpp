// The program frame: a start without strand, the close sequence and the window position kept across
// starts, against the simulated controller.
#include "harness.h"

#include <qzlib/ini.h>
#include <qzlib/init.h>

#include <QFile>

using namespace strandtest;

namespace {

TEST(StrandFrame, AStartWithoutStrandEndsUnlessTheDebugFlagIsSet) {
    struct Case {
        const char* name;
        bool debug;
        bool runs;
        const char* error;
        const char* note;
        const char* strand;
    };
    const Case cases[] = {
        {"DebugModus off", false, false, "Startparamter fehlt.<br> Programm wird beendet.", nullptr, ""},
        {"DebugModus on", true, true, nullptr, "Startparamter fehlt. <br>Setze Anlagenkennung auf HTRB22_1",
         "HTRB22_1"},
    };
    for (const Case& c : cases) {
        StrandSite s({.extraIni = c.debug ? "[PROGRAMM]\r\nDebugModus=true\r\n" : ""});
        // The stand-in strand reaches the simulated controller too, never a real address.
        qz::IniWriteString("HTRB22_1", "IPAdresse", "127.0.0.1");
        qz::IniWriteString("HTRB22_1", "Port", QString::number(s.port));
        s.strand = std::make_unique<burnline::Strand>();
        s.strand->setTiming(FastTiming());
        bool terminated = false;
        QObject::connect(s.strand.get(), &burnline::Strand::terminateRequested, [&] { terminated = true; });

        EXPECT_EQ(s.strand->create({}), c.runs) << c.name;
        EXPECT_EQ(s.messages.errors.contains(c.error ? c.error : ""), c.error != nullptr) << c.name;
        EXPECT_EQ(s.messages.infos.contains(c.note ? c.note : ""), c.note != nullptr) << c.name;
        EXPECT_EQ(s.strand->ident(), c.strand) << c.name;
        if (c.runs) {
            s.strand->activate();
            EXPECT_TRUE(WaitFor([&] { return s.strand->controller().online; })) << c.name;
            EXPECT_EQ(burnline::Strand::OrderListQuery(),
                      "Select * from AUFTRAEGE where STRANG = :STRANG order by messnr");
            EXPECT_EQ(qz::IniReadInteger("HTRB22_1", "StatusFrequenz", 0), 5000); // written back at start
            EXPECT_FALSE(terminated) << c.name;
        } else {
            // The message stays in view a moment, then the program ends.
            EXPECT_TRUE(WaitFor([&] { return terminated; })) << c.name;
            qz::WaitMs(FastTiming().reconnectMs * 2);
        }
        EXPECT_EQ(s.server->connectionsAccepted(), c.runs ? 1 : 0) << c.name;
    }
}

// Two programs for one strand would take the controller's connection from each other: the second says why
// and ends by itself before it connects. Another strand runs beside it, and once the first program has
// ended the strand can be started again.
TEST(StrandFrame, ASecondProgramForARunningStrandEndsBeforeConnecting) {
    StrandSite s;
    s.start();
    ASSERT_TRUE(s.waitOnline());
    const int accepted = s.server->connectionsAccepted();

    burnline::Strand second;
    second.setTiming(FastTiming());
    bool terminated = false;
    QObject::connect(&second, &burnline::Strand::terminateRequested, [&] { terminated = true; });
    EXPECT_FALSE(second.create({kStrand}));
    EXPECT_TRUE(
        s.messages.errors.contains("HTRB27_1 läuft bereits auf diesem Rechner.<br> Programm wird beendet."))
        << s.messages.errors.join(" | ").toStdString();
    EXPECT_TRUE(WaitFor([&] { return terminated; }));
    qz::WaitMs(FastTiming().reconnectMs * 2);
    EXPECT_EQ(s.server->connectionsAccepted(), accepted);
    EXPECT_TRUE(s.strand->controller().online);
    second.close(77, 88); // the running program keeps its window position
    EXPECT_NE(qz::IniReadInteger(kStrand, "left", 0), 77);

    // Another strand on the same machine (its controller nowhere: no connection is made).
    qz::IniWriteString("HTRB22_1", "IPAdresse", "127.0.0.1");
    qz::IniWriteString("HTRB22_1", "Port", "1");
    burnline::Strand other;
    other.setTiming(FastTiming());
    EXPECT_TRUE(other.create({"HTRB22_1"}));

    s.stop();
    burnline::Strand again;
    again.setTiming(FastTiming());
    EXPECT_TRUE(again.create({kStrand}));
}

// Without a strand there is no section for the window position: closing writes none (an empty "[]"
// section used to appear).
TEST(StrandFrame, AStartWithoutStrandLeavesNoEmptySection) {
    StrandSite s;
    s.strand = std::make_unique<burnline::Strand>();
    s.strand->setTiming(FastTiming());
    ASSERT_FALSE(s.strand->create({}));
    s.strand->close(12, 34);
    qz::IniClose();
    QFile ini(qz::paths().Configpath + "/KALMERON.INI");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_FALSE(text.contains("[]")) << text.constData();
    EXPECT_FALSE(text.contains("left=12")) << text.constData();
}

TEST(StrandFrame, CloseEndsTheLinkAndTheNextStartTakesTheWindowPosition) {
    StrandSite s;
    s.start();
    ASSERT_TRUE(s.waitOnline());
    const int accepted = s.server->connectionsAccepted();

    s.strand->close(333, 444);
    EXPECT_EQ(s.strand->link().socketState(), QAbstractSocket::UnconnectedState);
    EXPECT_FALSE(s.strand->controller().online);
    qz::WaitMs(FastTiming().reconnectMs * 2); // no reconnection after the close
    EXPECT_EQ(s.server->connectionsAccepted(), accepted);

    s.stop();
    s.start();
    EXPECT_EQ(s.strand->settings().left, 333);
    EXPECT_EQ(s.strand->settings().top, 444);
    EXPECT_TRUE(s.waitOnline());
}

} // namespace
