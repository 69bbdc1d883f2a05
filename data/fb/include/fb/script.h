#pragma once
// Splitting of SQL scripts as Firebird's interactive tool reads them: statements end with the
// current terminator (";" at first); SET TERM <new><old> changes it, so procedure bodies that
// contain ";" stand between two SET TERM statements. Terminators inside quotes and comments do
// not count.
#include <QString>
#include <QStringList>

namespace htrb::fb {

QStringList SplitScript(const QString& script);
// A comment or quoted text that is not closed before the script ends (the rest of the script would
// silently vanish in it): a description with where it begins; empty when there is none.
QString UnterminatedPart(const QString& script);

} // namespace htrb::fb

namespace htrb::fb {

class Connection;

struct ScriptResult {
    bool ok = true;
    int executed = 0; // statements that ran and were committed
    QString failedStatement;
    QString error;       // server text of the failure, or why the script was refused
    QStringList skipped; // isql commands the run left out (SET SQL DIALECT 3, SET NAMES WIN1252)
};

// Runs the statements one by one, each in its own no-wait transaction committed at once; the
// first failure stops the run (statements before it stay applied). Refused before any statement
// runs: an unterminated comment or text, and isql commands asking for another dialect or
// character set than the connection's (dialect 3, WIN1252); those asking for these are skipped.
ScriptResult ExecuteScript(Connection& connection, const QString& script);

} // namespace htrb::fb
