// Status answers at the level of the strand logic: frames as the simulated controller writes them, with
// single fields changed, fed into the receive buffer.
#include "harness.h"

using namespace strandtest;

namespace {

// A status answer of an idle controller with fields replaced (field numbers from 1).
QByteArray Status(const QList<std::pair<int, QByteArray>>& changes = {}) {
    sim::Controller controller({});
    QByteArray frame = controller.handle("Z");
    frame.chop(1);
    QList<QByteArray> fields = frame.mid(1).split(',');
    for (const auto& [n, value] : changes)
        fields[n - 1] = value;
    return "Z" + fields.join(',') + "#";
}

class StatusAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.create()); // linked, but nothing polls: the test is the controller
        ASSERT_TRUE(WaitFor([this] { return s.logic->Online; }));
        s.logic->setClock([this] { return pcClock; });
    }
    // As a read event does it.
    void receive(const QByteArray& bytes) {
        s.logic->ReceiveBuffer.append(bytes);
        s.logic->ProcessReceived();
        s.logic->ShowPlantState();
    }
    void answerStatus(const QByteArray& bytes) {
        s.logic->ReceiveBuffer.setAwaitedLetter('Z');
        receive(bytes);
    }

    StrandSite s;
    QDateTime pcClock{QDate(2026, 5, 4), QTime(10, 0, 0)};
};

TEST_F(StatusAnswers, EdgeCasesOfTheStatusAnswer) {
    struct Case {
        const char* name;
        QList<QByteArray> reads; // one read event each
        const char* fault;
        int plantState;    // -1: as before the answer
        const char* t1;    // cell t1 afterwards (nullptr: as before)
        const char* label; // state label text
    };
    const QByteArray split = Status({{2, "1"}, {13, "1234"}});
    const Case cases[] = {
        {"two reads split inside the fields", {split.left(40), split.mid(40)}, "", 1, "123,4", "AKTIV"},
        {"stray terminator in front", {"#" + Status({{2, "1"}, {13, "777"}})}, "", 1, "77,7", "AKTIV"},
        {"error 5 instead of the status", {"ZE5#"}, "Datensatz nicht vorhanden", -1, nullptr, nullptr},
        {"unknown command", {"Z?#"}, "Befehl Z unbekannt", -1, nullptr, nullptr},
        {"plant state beyond the table", {Status({{2, "7"}, {13, "777"}})}, "", 0, "77,7", "Standby"},
        {"fault with position",
         {Status({{2, "3"}, {3, "2"}, {4, "203"}, {13, "777"}})},
         "Haube offen NEG.3",
         3,
         "77,7",
         "Störung"},
        {"negative value", {Status({{2, "1"}, {13, "-10"}})}, "", 1, "-,-", "AKTIV"},
    };
    for (const Case& c : cases) {
        answerStatus(Status({{2, "2"}, {13, "555"}})); // a known state before each case
        const burnline::TBoard before = s.logic->board;
        const int plantBefore = s.logic->PlantState;
        s.logic->ReceiveBuffer.setAwaitedLetter('Z');
        for (int i = 0; i < c.reads.size(); ++i) {
            if (i > 0) {
                EXPECT_EQ(s.logic->board.cells["t1"].text, before.cells["t1"].text) << c.name;
            }
            receive(c.reads[i]);
        }
        const burnline::TAnlagenstatus& l = *s.logic;
        EXPECT_EQ(l.FaultMessage, QString::fromUtf8(c.fault)) << c.name;
        EXPECT_EQ(l.board.Stoerlabel, QString::fromUtf8(c.fault)) << c.name;
        EXPECT_EQ(l.PlantState, c.plantState < 0 ? plantBefore : c.plantState) << c.name;
        EXPECT_EQ(l.board.cells["t1"].text, c.t1 ? QString::fromUtf8(c.t1) : before.cells["t1"].text)
            << c.name;
        EXPECT_EQ(l.board.cells["t1"].enabled, QByteArray(c.t1) != "-,-") << c.name;
        EXPECT_EQ(l.board.state.text, c.label ? QString::fromUtf8(c.label) : before.state.text) << c.name;
        EXPECT_EQ(l.board.state.height, *c.fault ? 20 : 40) << c.name;
        EXPECT_TRUE(l.ReceiveBuffer.pending().isEmpty()) << c.name;
    }
}

TEST_F(StatusAnswers, TheClockIsSetFromThreeWholeMinutesOfDifference) {
    struct Case {
        const char* name;
        QByteArray clock; // status field 1
        bool clockDue;
        const char* shown; // clock field hh:mm
    };
    auto off = [this](int secs) { return pcClock.addSecs(secs).toString("yyyyMMddHHmmss").toLatin1(); };
    const Case cases[] = {
        {"in step", off(0), false, "10:00"},          {"2:59 behind", off(-179), false, "09:57"},
        {"3:00 behind", off(-180), true, "09:57"},    {"2:59 ahead", off(179), false, "10:02"},
        {"3:00 ahead", off(180), true, "10:03"},      {"two-digit year", off(-600).mid(2), true, "09:50"},
        {"no date", "00000000000000", true, "00:00"},
    };
    for (const Case& c : cases) {
        answerStatus(Status({{1, c.clock}}));
        EXPECT_EQ(s.logic->ClockDue, c.clockDue) << c.name;
        EXPECT_EQ(s.logic->board.Uhrzeit, c.shown) << c.name;
    }
}

TEST_F(StatusAnswers, TheCaptionFollowsTheControllerProgramText) {
    const QString fixed = s.logic->board.caption;
    EXPECT_TRUE(fixed.endsWith(" HTRB27_1 IP:127.0.0.1 SPS: ")) << fixed.toStdString();
    answerStatus(Status({{135, "SPS 2.0"}}));
    EXPECT_EQ(s.logic->board.caption, fixed + "SPS 2.0");
    s.logic->board.caption.clear(); // a later answer with the same text leaves the caption alone
    answerStatus(Status({{135, "SPS 2.0"}}));
    EXPECT_TRUE(s.logic->board.caption.isEmpty());
    answerStatus(Status({{135, "SPS 2.1"}}));
    EXPECT_EQ(s.logic->board.caption, fixed + "SPS 2.1");
}

} // namespace
