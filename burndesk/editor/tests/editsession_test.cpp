#include "burndesk/editsession.h"
#include "burndesk/orderfields.h"
#include "burndesk/orderrules.h"

#include "records/auftragskopf.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace htrb::desk;

namespace {

using E = Effect;
using Ev = EditEvent;
using M = EditMode;
using Q = Question;
using A = Answer;

// The session in a mode on an order that exists (or not) and whose status allows changes (or not).
OrderEditSession sessionIn(M mode, bool hasRow, bool changeable) {
    OrderEditSession s;
    s.setOrder(hasRow, changeable);
    if (mode == M::Edit) s.done(E::StartEdit);
    if (mode == M::Insert) {
        s.done(E::Append);
        s.setOrder(hasRow, changeable);
    }
    return s;
}

// Carries out the effects as a form would, each succeeding unless it is the one that fails.
void carryOut(OrderEditSession& s, const Reaction& r, Effect failing) {
    for (Effect e : r.effects) {
        const bool ok = e != failing;
        s.done(e, ok);
        if (!ok) break;
    }
}

const char* name(M m) {
    return m == M::Browse ? "Browse" : m == M::Edit ? "Edit" : "Insert";
}

} // namespace

TEST(EditSession, EventsInEachModeGiveTheirQuestionEffectsAndNextMode) {
    constexpr E kNone = E::Reload; // no effect of these cases fails unless named
    const struct {
        M mode;
        bool hasRow, changeable;
        Ev event;
        A answer;
        Q ask;
        std::vector<Effect> effects;
        M next;
        E failing = kNone;
    } cases[] = {
        // A changeable order goes into editing with the first keystroke or entry.
        {M::Browse, true, true, Ev::Keystroke, A::None, Q::None, {E::StartEdit}, M::Edit},
        {M::Browse, true, true, Ev::Entry, A::None, Q::None, {E::StartEdit, E::Take}, M::Edit},
        // A running order does not: the entry is refused and the stored value shown again.
        {M::Browse, true, false, Ev::Keystroke, A::None, Q::None, {}, M::Browse},
        {M::Browse, true, false, Ev::Entry, A::None, Q::None, {E::ShowStored}, M::Browse},
        {M::Browse, false, true, Ev::Entry, A::None, Q::None, {E::ShowStored}, M::Browse},
        // ... until "Bearbeiten".
        {M::Browse, true, false, Ev::EditButton, A::None, Q::None, {E::StartEdit}, M::Edit},
        {M::Browse, false, false, Ev::EditButton, A::None, Q::None, {}, M::Browse},
        {M::Edit, true, false, Ev::Keystroke, A::None, Q::None, {}, M::Edit},
        {M::Edit, true, false, Ev::Entry, A::None, Q::None, {E::Take}, M::Edit},
        {M::Insert, false, true, Ev::Entry, A::None, Q::None, {E::Take}, M::Insert},
        // New and copied orders: the proposed number is selected, so typing replaces it.
        {M::Browse, false, false, Ev::Insert, A::None, Q::None, {E::Append, E::SelectNumber}, M::Insert},
        {M::Browse, true, false, Ev::Copy, A::None, Q::None, {E::AppendCopy, E::SelectNumber}, M::Insert},
        {M::Browse, false, false, Ev::Copy, A::None, Q::None, {}, M::Browse},
        {M::Edit, true, true, Ev::Insert, A::None, Q::None, {}, M::Edit},
        {M::Insert, true, true, Ev::Copy, A::None, Q::None, {}, M::Insert},
        // Saving and dropping; a refused save keeps the order being edited.
        {M::Edit, true, true, Ev::Post, A::None, Q::None, {E::Post}, M::Browse},
        {M::Insert, true, true, Ev::Post, A::None, Q::None, {E::Post}, M::Insert, E::Post},
        {M::Insert, true, true, Ev::Cancel, A::None, Q::None, {E::Cancel}, M::Browse},
        {M::Browse, true, true, Ev::Post, A::None, Q::None, {}, M::Browse},
        {M::Browse, true, true, Ev::Cancel, A::None, Q::None, {}, M::Browse},
        // Deleting asks first.
        {M::Browse, true, true, Ev::Delete, A::None, Q::ConfirmDelete, {}, M::Browse},
        {M::Browse, true, true, Ev::Delete, A::Yes, Q::None, {E::Delete}, M::Browse},
        {M::Browse, true, true, Ev::Delete, A::No, Q::None, {}, M::Browse},
        {M::Edit, true, true, Ev::Delete, A::None, Q::None, {}, M::Edit},
        // The row does not change under an unsaved order.
        {M::Browse, true, true, Ev::Move, A::None, Q::None, {E::Move}, M::Browse},
        {M::Edit, true, true, Ev::Move, A::None, Q::None, {}, M::Edit},
        {M::Insert, true, true, Ev::Refresh, A::None, Q::None, {}, M::Insert},
        {M::Browse, true, true, Ev::Refresh, A::None, Q::None, {E::Reload}, M::Browse},
        // Leaving: nothing unsaved closes at once; unsaved changes ask to save, drop or stay.
        {M::Browse, true, true, Ev::Leave, A::None, Q::None, {E::Close}, M::Browse},
        {M::Edit, true, true, Ev::Leave, A::None, Q::SaveChanges, {}, M::Edit},
        {M::Insert, true, true, Ev::Leave, A::None, Q::SaveChanges, {}, M::Insert},
        {M::Edit, true, true, Ev::Leave, A::Yes, Q::None, {E::Post, E::Close}, M::Browse},
        {M::Insert, true, true, Ev::Leave, A::Yes, Q::None, {E::Post, E::Close}, M::Insert, E::Post},
        {M::Edit, true, true, Ev::Leave, A::No, Q::None, {E::Cancel, E::Close}, M::Browse},
        {M::Edit, true, true, Ev::Leave, A::Cancel, Q::None, {}, M::Edit},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << row++ << " in " << name(c.mode));
        OrderEditSession s = sessionIn(c.mode, c.hasRow, c.changeable);
        ASSERT_EQ(s.mode(), c.mode);
        const Reaction r = s.react(c.event, c.answer);
        EXPECT_EQ(r.ask, c.ask);
        EXPECT_EQ(r.effects, c.effects);
        carryOut(s, r, c.failing);
        EXPECT_EQ(s.mode(), c.next) << name(s.mode());
    }
}

TEST(EditSession, EachModeOpensItsActions) {
    auto actions = [](bool move, bool insert, bool copy, bool remove, bool shown, bool edit, bool save,
                      bool fields) {
        EditActions a;
        a.move = a.refresh = move;
        a.insert = insert;
        a.copy = copy;
        a.remove = remove;
        a.removeShown = shown;
        a.edit = edit;
        a.post = a.cancel = save;
        a.fields = fields;
        return a;
    };
    const struct {
        M mode;
        bool hasRow, changeable;
        EditActions open;
    } cases[] = {
        {M::Browse, true, true, actions(true, true, true, true, true, true, false, true)},
        // A running order: no delete button, fields closed until "Bearbeiten".
        {M::Browse, true, false, actions(true, true, true, true, false, true, false, false)},
        // No order at all: only new orders and moving.
        {M::Browse, false, false, actions(true, true, false, false, false, false, false, false)},
        // Editing: only save and cancel, the fields open whatever the status.
        {M::Edit, true, false, actions(false, false, false, false, false, false, true, true)},
        {M::Insert, true, true, actions(false, false, false, false, true, false, true, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(name(c.mode));
        EXPECT_EQ(sessionIn(c.mode, c.hasRow, c.changeable).actions(), c.open);
    }
}

TEST(EditSession, ANewOrderStaysChangeableUntilSavedAndTheNextOrderDecidesAfresh) {
    OrderEditSession s;
    s.setOrder(true, false); // a running order
    for (Effect e : s.react(EditEvent::Copy).effects)
        s.done(e);
    EXPECT_EQ(s.mode(), EditMode::Insert);
    EXPECT_TRUE(s.changeable());
    s.done(Effect::Post);
    s.setOrder(true, false); // the saved copy is read again with its own status
    EXPECT_FALSE(s.actions().fields);
    EXPECT_EQ(s.react(EditEvent::Keystroke).effects, std::vector<Effect>{});
}

// Which field takes what: every text field is limited to its column, numbers of the trend and PID
// groups are behind the password, the gate's fields are the gate group's numbers.
TEST(EditorFields, TextsHaveTheirColumnWidthAndThePasswordGuardsTrendAndPid) {
    const struct {
        const char* column;
        int maxLength;
        bool pidLocked;
    } cases[] = {{"MESSNR", kMessnrLength, false}, {"TYP", 40, false},          {"BAUNR", 20, false},
                 {"KOMMENTAR", 2000, false},       {"TREND_BEACHTEN", 0, true}, {"PID_D", 0, true},
                 {"DAUER_GESAMT_STD", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const auto it = std::find_if(EditorFields().begin(), EditorFields().end(),
                                     [&](const FieldDesc& d) { return QLatin1String(d.column) == c.column; });
        ASSERT_NE(it, EditorFields().end());
        EXPECT_EQ(it->maxLength, c.maxLength);
        EXPECT_EQ(IsPidLockedColumn(c.column), c.pidLocked);
    }
    for (const FieldDesc& d : EditorFields()) {
        if (d.kind == EditKind::Text || d.kind == EditKind::Pick || d.kind == EditKind::Memo) {
            EXPECT_GT(d.maxLength, 0) << d.column << " has no length limit";
        }
    }
    for (const char* gate : GateColumns())
        EXPECT_TRUE(std::any_of(EditorFields().begin(), EditorFields().end(), [&](const FieldDesc& d) {
            return (QLatin1String(d.column) == gate || (d.column2 && QLatin1String(d.column2) == gate)) &&
                   QLatin1String(d.group) == "Gate";
        })) << gate;
}
