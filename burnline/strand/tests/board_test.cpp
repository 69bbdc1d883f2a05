// The board's rules as tables: enabling of the controls, equipment state keys, the state label.
#include <strand/board.h>

#include <gtest/gtest.h>

using namespace burnline;

namespace {

// Each row pairs a named situation with its inputs and the complete expected set of control flags,
// and the situation text is streamed into the failure message so a failing row names itself.
TEST(Board, ControlsFollowLinkOrderAndSchedule) {
    struct Row {
        const char* situation;
        TControlInputs in;
        TControls want;
    };
    // Builds the inputs with the order state converted through htrb::OrderStatusOf and the last
    // listed field fixed to true; loggingOff is not in this braced list, so it keeps its default
    // until the logging-off row sets it.
    auto in = [](bool online, bool hv, int orderState, bool pending, bool holds, bool running, int key) {
        return TControlInputs{online, hv,  htrb::OrderStatusOf(orderState), pending, holds, running,
                              key,    true};
    };
    // LookupAuftrag, Start, option, Fortsetzen, Abmelden, M, STOP, STOP JEDEC, Einstellen, HV, HV temp,
    // manual
    const Row rows[] = {
        {"offline", in(false, false, 0, false, false, false, 5), {}},
        {"empty controller, order chosen",
         in(true, false, 0, false, false, false, 5),
         {true, true, true, false, false, false, true, true, true, true, true, true}},
        {"order held, not running",
         in(true, false, 7, false, true, false, 5),
         {false, true, true, true, true, true, true, true, false, false, false, false}},
        {"order running",
         in(true, false, 3, false, true, true, 5),
         {false, false, false, false, false, false, true, true, false, false, false, false}},
        {"HV mode",
         in(true, true, 0, false, false, false, 0),
         {false, false, false, false, false, false, false, false, false, true, true, false}},
        {"logging off: the last records are fetched",
         [&] {
             // Starts from the same inputs as "order held, not running", so the two rows differ
             // only in loggingOff, and that alone turns off everything except STOP and STOP JEDEC.
             TControlInputs i = in(true, false, 7, false, true, false, 5);
             i.loggingOff = true;
             return i;
         }(),
         {false, false, false, false, false, false, true, true, false, false, false, false}},
        {"start scheduled",
         in(true, false, 0, true, false, false, 5),
         {false, false, true, false, false, false, true, true, false, false, false, false}},
    };
    // EXPECT_EQ does not abort, so every row is checked even after one fails, and each failure
    // carries its situation text.
    for (const Row& r : rows)
        EXPECT_EQ(ComputeControls(r.in), r.want) << r.situation;
}

// Offline wins over everything else: its row would give "Working" if online. With key 0 only the
// pending flag matters, and order state 1 gives "test" under both plant 0 and plant 1. Plant 4
// with order 0 is expected to yield an empty key.
TEST(Board, StateKeysForTheFactoryHost) {
    struct Row {
        bool online;
        int key, plant, order;
        bool pending;
        const char* want;
    };
    const Row rows[] = {
        {false, 5, 1, 3, false, "Offline"},
        {true, 0, 0, 0, false, "keine_Versuch"},
        {true, 0, 0, 0, true, "Versuch_wartet"},
        {true, 5, 0, 0, false, "standby_idle"},
        {true, 5, 0, 1, false, "test"},
        {true, 5, 1, 1, false, "test"},
        {true, 5, 0, 6, false, "standby_stopped"},
        {true, 5, 0, 9, false, "standby_beendet"},
        {true, 5, 1, 3, false, "Working"},
        {true, 5, 0, 2, false, "Working"},
        {true, 5, 1, 4, false, "Working"},
        {true, 5, 2, 7, false, "Nachlauf"},
        {true, 5, 3, 8, false, "Fail"},
        {true, 5, 4, 0, false, ""},
    };
    // These rows have no situation text, so a failure is identified by key, plant and order.
    for (const Row& r : rows)
        EXPECT_EQ(
            StateKey(r.online, r.key, protocol::PlantState(r.plant), htrb::OrderStatusOf(r.order), r.pending),
            r.want)
            << r.key << "/" << r.plant << "/" << r.order;
}

TEST(Board, StateLabelByPlantAndOrderState) {
    struct Row {
        int plant, order;
        const char* text;
        QColor background;
    };
    const Row rows[] = {
        {0, 0, "Standby", QColor(192, 192, 192)}, {0, 2, "Standby", QColor(128, 128, 0)},
        {1, 3, "AKTIV", QColor(0, 255, 0)},       {1, 4, "Nachlauf (Abschaltkrit.)", Qt::yellow},
        {2, 7, "Unterbrechung", Qt::yellow},      {3, 8, "Störung", Qt::red},
        {4, 0, "Unterbrechung", Qt::yellow}, // HV mode keeps the label
    };
    // The previous label is never updated in the loop, so every row is judged against the same
    // starting label. Only the plant-4 row is expected to return that label's text and colour
    // unchanged.
    TStateLabel previous{"Unterbrechung", Qt::yellow, 40};
    for (const Row& r : rows) {
        const TStateLabel got =
            PlantStateLabel(previous, protocol::PlantState(r.plant), htrb::OrderStatusOf(r.order));
        // The expected texts are decoded as UTF-8 because one of them contains an umlaut.
        EXPECT_EQ(got.text, QString::fromUtf8(r.text)) << r.plant << "/" << r.order;
        EXPECT_EQ(got.background, r.background) << r.plant << "/" << r.order;
    }
}

// Offline the last values are stale: every cell greyed, the strand values not shown at all.
TEST(Board, OfflineValuesAreShownAsStale) {
    TBoard board;
    board.cells["t1"] = TCell{"125,0", true};
    board.cells["udrm"] = TCell{"1.200", true};
    board.cells["urrm"] = TCell{"1.000", true};
    // t1 shows that an ordinary cell keeps its last text and is only disabled, while the loop
    // shows that each cell named by StrandCells() gets "-,-" as its text.
    MarkCellsStale(board);
    EXPECT_FALSE(board.cells["t1"].enabled);
    EXPECT_EQ(board.cells["t1"].text, "125,0");
    for (const QString& name : StrandCells()) {
        EXPECT_FALSE(board.cells[name].enabled) << name.toStdString();
        EXPECT_EQ(board.cells[name].text, "-,-") << name.toStdString();
    }
}

TEST(Board, NumbersInTheDisplayFormats) {
    // The display format groups thousands with a dot and uses a comma for decimals. The second
    // argument is the number of decimals, and a unit, when given, follows after one space. For
    // example, 0.0042 with 3 decimals rounds to "0,004" and has no trailing space.
    EXPECT_EQ(FormatNumber(1234.5, 1, "mA"), "1.234,5 mA");
    EXPECT_EQ(FormatNumber(0.0042, 3), "0,004");
    EXPECT_EQ(FormatNumber(1000, 0, "h"), "1.000 h");
}

} // namespace
