#pragma once
// The editing rules of the order editor, without widgets or database: when an order is being
// edited, what the navigator, "zurück" and the fields do in each mode, what the operator is asked
// and which actions are open. The form asks for the reaction to each event, carries out its
// effects in order and reports how each ended.
#include <QString>
#include <vector>

namespace htrb::desk {

enum class EditMode { Browse, Edit, Insert };

enum class EditEvent {
    Keystroke,  // the first key or pick in an order field, before the entry is finished
    Entry,      // a finished entry of an order field
    EditButton, // "Bearbeiten"
    Insert,     // "Neuer Datensatz"
    Copy,       // "Datensatz kopieren"
    Delete,     // "Datensatz löschen"
    Post,       // "Speichern"
    Cancel,     // "Abbrechen"
    Move,       // first, previous, next, last or another row of the list
    Refresh,    // "Neu laden"
    Leave,      // "zurück"
};

enum class Question { None, SaveChanges, ConfirmDelete };
enum class Answer { None, Yes, No, Cancel };

// What the form does, in the order given; it stops at the first that fails.
enum class Effect {
    StartEdit,    // the current order goes into editing
    Take,         // the entry is written into the order
    ShowStored,   // the entry is refused: the field shows the stored value again
    Append,       // a new order with its defaults
    AppendCopy,   // a new order with the current one's values
    SelectNumber, // the proposed number is focused and selected, so typing replaces it
    Post,         // the save checks, then the order is saved
    Cancel,       // the changes are dropped
    Delete,       // the order and its records are deleted
    Move,         // another order becomes current
    Reload,       // the orders are read again
    Close,        // the editor closes
};

struct Reaction {
    Question ask = Question::None; // asked first; the answer decides the effects
    std::vector<Effect> effects;
    bool operator==(const Reaction&) const = default;
};

// Which actions of the editor are open.
struct EditActions {
    bool move = false;   // first/previous/next/last and the order list
    bool insert = false; // "Neuer Datensatz"
    bool copy = false;   // "Datensatz kopieren"
    bool remove = false; // "Datensatz löschen" enabled
    bool removeShown = false;
    bool edit = false;    // "Bearbeiten"
    bool post = false;    // "Speichern"
    bool cancel = false;  // "Abbrechen"
    bool refresh = false; // "Neu laden"
    bool fields = false;  // the detail panel takes entries
    bool operator==(const EditActions&) const = default;
};

class OrderEditSession {
public:
    // The current order after a move or a reload: whether there is one, and whether its status
    // lets it change without "Bearbeiten" (see OrderEditable).
    void setOrder(bool hasRow, bool changeable);

    EditMode mode() const { return mode_; }
    bool editing() const { return mode_ != EditMode::Browse; } // unsaved changes may exist
    bool changeable() const { return changeable_; }
    bool hasRow() const { return hasRow_; }
    EditActions actions() const;

    // What the event does. An event whose reaction asks a question is decided again with the
    // operator's answer.
    Reaction react(EditEvent event, Answer answer = Answer::None) const;
    // The form reports an effect carried out (`ok` false: it failed or was refused).
    void done(Effect effect, bool ok = true);

private:
    EditMode mode_ = EditMode::Browse;
    bool hasRow_ = false;
    bool changeable_ = false;
};

} // namespace htrb::desk
