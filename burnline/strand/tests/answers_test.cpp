// Status answers over a real connection: a stand-in controller answers each status request with frames
// the test writes (as the simulated controller writes them, with single fields changed), in one read or
// in several.
#include "harness.h"

#include <qzlib/ini.h>

using namespace strandtest;

namespace {

// Each pair replaces one numbered status field in the frame StatusFrame builds.
QByteArray Status(const QList<std::pair<int, QByteArray>>& changes = {}) {
    return StatusFrame(changes);
}

class StatusAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        // Z requests get an empty scripted answer, so every status answer comes from the test. For
        // other telegrams the script returns nullopt.
        peer.script = [](const QByteArray& telegram) -> std::optional<QByteArray> {
            if (telegram == "Z") return QByteArray(); // the test answers
            return std::nullopt;
        };
        qz::IniWriteString(kStrand, "Port", QString::number(peer.port()));
        qz::IniWriteString(kStrand, "Timeout", "600000"); // the link waits for the test's answer
        ASSERT_TRUE(s.create());
        // The strand's clock is fixed at pcClock, so clock differences in the cases are exact.
        s.strand->setClock([this] { return pcClock; });
        // Setup ends once the first status request has arrived, so answerStatus always finds a
        // request pending.
        ASSERT_TRUE(WaitFor([this] { return statusRequests() == 1; }));
    }
    // Counts Z telegrams the peer received. A new one means the previous answer was processed.
    int statusRequests() const { return int(peer.received.count("Z")); }
    int clockTelegrams() const {
        return int(std::count_if(peer.received.begin(), peer.received.end(),
                                 [](const QByteArray& t) { return t.startsWith('T'); }));
    }
    // Answers the pending status request in one read per piece and waits until the answer is processed
    // (the link asks for the status again only then). `between` runs between two pieces.
    void answerStatus(const QList<QByteArray>& reads, const std::function<void()>& between = {}) {
        const int request = statusRequests();
        for (int i = 0; i < reads.size(); ++i) {
            if (i > 0) {
                // The pause lets each piece arrive as its own read event.
                qz::WaitMs(50);
                if (between) between();
            }
            peer.write(reads[i]);
        }
        // The case is done when the next status request arrives, which the link sends only after
        // processing the answer.
        ASSERT_TRUE(WaitFor([&] { return statusRequests() > request; }));
    }
    const burnline::TBoard& board() const { return s.strand->board(); }

    StrandSite s;
    ScriptedController peer{*s.controller};
    QDateTime pcClock{QDate(2026, 5, 4), QTime(10, 0, 0)};
};

TEST_F(StatusAnswers, EdgeCasesOfTheStatusAnswer) {
    using P = protocol::PlantState;
    struct Case {
        const char* name;
        QList<QByteArray> reads; // one read event each
        const char* fault;
        std::optional<P> plantState; // none: as before the answer
        const char* t1;              // cell t1 afterwards (nullptr: as before)
        const char* label;           // state label text
    };
    // Field 2 sets the plant state (1 in operation, 3 malfunction, 7 beyond the table) and field
    // 13 the t1 value, so 1234 shows as 123,4.
    const QByteArray split = Status({{2, "1"}, {13, "1234"}});
    const Case cases[] = {
        {"two reads split inside the fields",
         {split.left(40), split.mid(40)},
         "",
         P::InOperation,
         "123,4",
         "AKTIV"},
        {"stray terminator in front",
         {"#" + Status({{2, "1"}, {13, "777"}})},
         "",
         P::InOperation,
         "77,7",
         "AKTIV"},
        {"error 5 instead of the status",
         {"ZE5#"},
         "Datensatz nicht vorhanden",
         std::nullopt,
         nullptr,
         nullptr},
        {"unknown command", {"Z?#"}, "Befehl Z unbekannt", std::nullopt, nullptr, nullptr},
        {"plant state beyond the table",
         {Status({{2, "7"}, {13, "777"}})},
         "",
         P::Standby,
         "77,7",
         "Standby"},
        {"fault with position",
         {Status({{2, "3"}, {3, "2"}, {4, "203"}, {13, "777"}})},
         "Haube offen NEG.3",
         P::Malfunction,
         "77,7",
         "Störung"},
        {"negative value", {Status({{2, "1"}, {13, "-10"}})}, "", P::InOperation, "-,-", "AKTIV"},
    };
    for (const Case& c : cases) {
        // Each case starts from plant state 2 and t1 555, so a case that leaves them unchanged can
        // be told apart.
        answerStatus({Status({{2, "2"}, {13, "555"}})}); // a known state before each case
        const burnline::TBoard before = board();
        const P plantBefore = s.reported().plant;
        answerStatus(c.reads, [&] {
            // Nothing happens before the frame is complete.
            EXPECT_EQ(board().cells["t1"].text, before.cells["t1"].text) << c.name;
        });
        EXPECT_EQ(s.reported().faultMessage, QString::fromUtf8(c.fault)) << c.name;
        EXPECT_EQ(board().Stoerlabel, QString::fromUtf8(c.fault)) << c.name;
        EXPECT_EQ(s.reported().plant, c.plantState.value_or(plantBefore)) << c.name;
        EXPECT_EQ(board().cells["t1"].text, c.t1 ? QString::fromUtf8(c.t1) : before.cells["t1"].text)
            << c.name;
        // A nullptr t1 gives an empty QByteArray, which expects the cell enabled; only the -,-
        // case disables it.
        EXPECT_EQ(board().cells["t1"].enabled, QByteArray(c.t1) != "-,-") << c.name;
        EXPECT_EQ(board().state.text, c.label ? QString::fromUtf8(c.label) : before.state.text) << c.name;
        // An empty fault text means height 40; any fault means 20.
        EXPECT_EQ(board().state.height, *c.fault ? 20 : 40) << c.name;
    }
}

TEST_F(StatusAnswers, TheClockIsSetFromThreeWholeMinutesOfDifference) {
    struct Case {
        const char* name;
        QByteArray clock; // status field 1
        bool clockSet;
        const char* shown; // clock field hh:mm
    };
    // Formats the pc clock, shifted by secs, as the 14-digit clock field.
    auto off = [this](int secs) { return pcClock.addSecs(secs).toString("yyyyMMddHHmmss").toLatin1(); };
    // 179 s is 2 whole minutes and sends no clock telegram, while 180 s is 3 and sends one. The
    // two-digit year keeps the last six digits, so the shown hh:mm is unaffected.
    const Case cases[] = {
        {"in step", off(0), false, "10:00"},          {"2:59 behind", off(-179), false, "09:57"},
        {"3:00 behind", off(-180), true, "09:57"},    {"2:59 ahead", off(179), false, "10:02"},
        {"3:00 ahead", off(180), true, "10:03"},      {"two-digit year", off(-600).mid(2), true, "09:50"},
        {"no date", "00000000000000", true, "00:00"},
    };
    for (const Case& c : cases) {
        const int before = clockTelegrams();
        answerStatus({Status({{1, c.clock}})});
        // A due clock is set with exactly one telegram, because onLinkReady clears clockDue_ when
        // sending.
        EXPECT_EQ(clockTelegrams() - before, c.clockSet ? 1 : 0) << c.name;
        EXPECT_EQ(board().Uhrzeit, c.shown) << c.name;
    }
}

TEST_F(StatusAnswers, TheCaptionFollowsTheControllerProgramText) {
    // Before any version, the caption ends with the strand, its host and an empty SPS text.
    const QString fixed = board().caption;
    EXPECT_TRUE(fixed.endsWith(" HTRB27_1 IP:127.0.0.1 SPS: ")) << fixed.toStdString();
    QStringList captions{fixed};
    QObject::connect(s.strand.get(), &burnline::Strand::displayChanged, [&] {
        if (captions.isEmpty() || captions.last() != board().caption) captions << board().caption;
    });
    // The repeated version must not add a caption, since the connection above records only
    // changes.
    for (const char* version : {"SPS 2.0", "SPS 2.0", "SPS 2.1"})
        answerStatus({Status({{135, version}})});
    EXPECT_EQ(captions, QStringList({fixed, fixed + "SPS 2.0", fixed + "SPS 2.1"}));
}

} // namespace
