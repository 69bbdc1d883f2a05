#pragma once
// Every modal dialog of the system goes through RunDialog, so that tests can answer it and a
// program without a window system still gets an answer instead of a hang.
#include <QString>
#include <functional>

namespace qz {

enum class DialogKind {
    Notice,      // "Hinweis", one button "&Weiter"
    YesNo,       // "Frage", Ja default
    YesNoCancel, // a question with a third answer, Ja default
    Warning,     // "Achtung", Nein default, warning sign
    Error,       // start-up failure box, OK
    Info,        // information box, OK
    AbortIgnore, // "INI-File nicht gefunden" box
    Password,    // text input hidden as it is typed
};

enum class DialogAnswer { Ok, Cancel, Yes, No, Abort, Ignore };

struct DialogRequest {
    DialogKind kind;
    QString caption;
    QString text;
};

struct DialogResult {
    DialogAnswer answer = DialogAnswer::Cancel;
    QString input; // for Password
};

using DialogHandler = std::function<DialogResult(const DialogRequest&)>;

// The window-system handler (installed by the ui library) and a test answerer (which wins).
void SetDialogHandler(DialogHandler handler);
void SetDialogAnswerer(DialogHandler answerer);
DialogResult RunDialog(const DialogRequest& request);

// Notice and question dialogs of the library (TFoEingabe); logged with category "DLG".
void ShowNotice(const QString& text);
bool AskYesNo(const QString& text);
bool AskWarning(const QString& text);

} // namespace qz
