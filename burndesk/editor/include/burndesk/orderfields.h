#pragma once
// The order editor's field table: which column the detail panel shows in which group, with which
// kind of edit, display format, range and length, and the columns behind the PID password.
#include <QString>
#include <span>

namespace htrb::desk {

enum class EditKind { Text, Memo, Pick, Date, Number, Check, Mode, SetTemp };

// One row of the detail panel: a caption and the edit of one column, or of a Pos/Neg pair.
struct FieldDesc {
    const char* group;
    const char* caption; // rich text; a check box carries it itself
    const char* column;
    const char* column2; // the negative side of a pair, or null
    EditKind kind;
    const char* format = "";
    bool ranged = false;
    double min = 0, max = 0;
    bool readOnly = false;
    const char* nullText = "";
    bool nullable = false;
    int maxLength = 0;
};

// The fields of the detail panel in the order they are laid out (the positions' columns aside).
std::span<const FieldDesc> EditorFields();
// Entering one of these asks for the PID password while the lock is set.
std::span<const char* const> PidLockedColumns();
bool IsPidLockedColumn(const QString& column);
// The gate's fields, open only with "Gateansteuerung".
std::span<const char* const> GateColumns();

} // namespace htrb::desk
