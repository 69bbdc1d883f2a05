// The program frame: a start without strand, the close sequence and the window position kept across
// starts, against the simulated controller.
#include "harness.h"

#include <qzlib/ini.h>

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
        s.logic = std::make_unique<burnline::TAnlagenstatus>();
        s.logic->setTiming(FastTiming());
        bool terminated = false;
        QObject::connect(s.logic.get(), &burnline::TAnlagenstatus::terminateRequested,
                         [&] { terminated = true; });

        EXPECT_EQ(s.logic->FormCreate({}), c.runs) << c.name;
        EXPECT_EQ(terminated, !c.runs) << c.name;
        EXPECT_EQ(s.messages.errors.contains(c.error ? c.error : ""), c.error != nullptr) << c.name;
        EXPECT_EQ(s.messages.infos.contains(c.note ? c.note : ""), c.note != nullptr) << c.name;
        EXPECT_EQ(s.logic->StrandIdent, c.strand) << c.name;
        if (c.runs) {
            s.logic->FormActivate();
            EXPECT_TRUE(WaitFor([&] { return s.logic->Online; })) << c.name;
            EXPECT_EQ(s.logic->OrderListQuery(),
                      "Select * from AUFTRAEGE where STRANG = :STRANG order by messnr");
            EXPECT_EQ(qz::IniReadInteger("HTRB22_1", "StatusFrequenz", 0), 5000); // written back at start
        } else {
            qz::WaitMs(FastTiming().reconnectMs * 2);
        }
        EXPECT_EQ(s.server->connectionsAccepted(), c.runs ? 1 : 0) << c.name;
    }
}

TEST(StrandFrame, CloseEndsTheLinkAndTheNextStartTakesTheWindowPosition) {
    StrandSite s;
    s.start();
    ASSERT_TRUE(s.waitOnline());
    const int accepted = s.server->connectionsAccepted();

    s.logic->FormClose(333, 444);
    EXPECT_EQ(s.logic->socket().state(), QAbstractSocket::UnconnectedState);
    EXPECT_FALSE(s.logic->connTimerEnabled());
    qz::WaitMs(FastTiming().reconnectMs * 2); // no reconnection after the close
    EXPECT_EQ(s.server->connectionsAccepted(), accepted);

    s.stop();
    s.start();
    EXPECT_EQ(s.logic->settings.left, 333);
    EXPECT_EQ(s.logic->settings.top, 444);
    EXPECT_TRUE(s.waitOnline());
}

} // namespace
