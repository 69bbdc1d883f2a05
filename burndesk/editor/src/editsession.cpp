/*
 * Drives the order form as a small state machine. The form reports its current row with setOrder,
 * asks react what an event leads to, carries out the returned effects in their order and reports
 * each one back with done, and done is where the mode moves between Browse, Edit and Insert. react
 * is const and works in two steps for questions: it first returns only a question, and the form
 * calls it again with the user's answer. actions derives the open buttons and fields from the mode
 * and the two row flags.
 */
#include "burndesk/editsession.h"

namespace htrb::desk {

void OrderEditSession::setOrder(bool hasRow, bool changeable) {
    hasRow_ = hasRow;
    changeable_ = changeable;
}

// In Browse, moving, refreshing and new orders are open, and copy, edit and delete also need a
// row. The delete button's visibility follows only the status, and fields are open when the status
// allows changes or any edit or insert is running.
EditActions OrderEditSession::actions() const {
    EditActions a;
    const bool browse = mode_ == EditMode::Browse;
    a.move = browse; // the row cannot change under an unsaved order
    a.insert = browse;
    a.refresh = browse;
    a.copy = browse && hasRow_;
    a.edit = browse && hasRow_;
    a.remove = browse && hasRow_;
    a.removeShown = changeable_;
    a.post = !browse;
    a.cancel = !browse;
    a.fields = changeable_ || !browse;
    return a;
}

Reaction OrderEditSession::react(EditEvent event, Answer answer) const {
    const bool browse = mode_ == EditMode::Browse;
    // An order whose status allows changes goes into editing with the first entry into it.
    const bool startsOnEntry = browse && hasRow_ && changeable_;
    using E = Effect;
    switch (event) {
    case EditEvent::Keystroke:
        // A keystroke on a locked order or outside Browse yields nothing; while editing, the field
        // widget takes the key itself.
        if (startsOnEntry) return {Question::None, {E::StartEdit}};
        return {};
    case EditEvent::Entry:
        if (!browse) return {Question::None, {E::Take}};
        // The order matters: StartEdit has to succeed before Take stores the value, so a refused
        // start leaves the value untaken.
        if (startsOnEntry) return {Question::None, {E::StartEdit, E::Take}};
        return {Question::None, {E::ShowStored}};
    case EditEvent::EditButton:
        if (browse && hasRow_) return {Question::None, {E::StartEdit}};
        return {};
    case EditEvent::Insert:
        if (browse) return {Question::None, {E::Append, E::SelectNumber}};
        return {};
    case EditEvent::Copy:
        if (browse && hasRow_) return {Question::None, {E::AppendCopy, E::SelectNumber}};
        return {};
    case EditEvent::Delete:
        if (!browse || !hasRow_) return {};
        // First call (no answer) only asks; Yes deletes, while No and Cancel leave everything as
        // it is.
        if (answer == Answer::None) return {Question::ConfirmDelete, {}};
        if (answer == Answer::Yes) return {Question::None, {E::Delete}};
        return {};
    case EditEvent::Post:
        if (!browse) return {Question::None, {E::Post}};
        return {};
    case EditEvent::Cancel:
        if (!browse) return {Question::None, {E::Cancel}};
        return {};
    case EditEvent::Move:
        if (browse) return {Question::None, {E::Move}};
        return {};
    case EditEvent::Refresh:
        if (browse) return {Question::None, {E::Reload}};
        return {};
    case EditEvent::Leave:
        if (browse) return {Question::None, {E::Close}};
        // While editing or inserting, leaving asks whether to save; Yes posts before closing, so a
        // failed Post keeps the mode and the form open.
        switch (answer) {
        case Answer::None:
            return {Question::SaveChanges, {}};
        case Answer::Yes:
            return {Question::None, {E::Post, E::Close}}; // a refused save keeps the editor open
        case Answer::No:
            return {Question::None, {E::Cancel, E::Close}};
        case Answer::Cancel:
            return {};
        }
    }
    return {};
}

// A failed effect leaves the mode unchanged, e.g. a refused Post in Insert stays in Insert.
void OrderEditSession::done(Effect effect, bool ok) {
    if (!ok) return;
    switch (effect) {
    case Effect::StartEdit:
        // Only from Browse, so a running insert is never turned into an edit.
        if (mode_ == EditMode::Browse) mode_ = EditMode::Edit;
        break;
    case Effect::Append:
    case Effect::AppendCopy:
        mode_ = EditMode::Insert;
        changeable_ = true; // a new order is changed freely until it is saved
        break;
    case Effect::Post:
    case Effect::Cancel:
    case Effect::Close:
    case Effect::Reload: // reading the orders again drops an unsaved change
        mode_ = EditMode::Browse;
        break;
    // These effects leave the mode as it is; the row flags change only through setOrder and the
    // Append cases.
    case Effect::Delete:
    case Effect::Take:
    case Effect::ShowStored:
    case Effect::SelectNumber:
    case Effect::Move:
        break;
    }
}

} // namespace htrb::desk
