#pragma once
// Splitting of SQL scripts as Firebird's interactive tool reads them: statements end with the
// current terminator (";" at first); SET TERM <new><old> changes it, so procedure bodies that
// contain ";" stand between two SET TERM statements. Terminators inside quotes and comments do
// not count.
#include <QString>
#include <QStringList>

namespace htrb::fb {

QStringList SplitScript(const QString& script);

} // namespace htrb::fb

namespace htrb::fb {

class Connection;

struct ScriptResult {
    bool ok = true;
    int executed = 0; // statements that ran and were committed
    QString failedStatement;
    QString error; // server text of the failure
};

// Runs the statements one by one, each in its own no-wait transaction committed at once; the
// first failure stops the run (statements before it stay applied).
ScriptResult ExecuteScript(Connection& connection, const QString& script);

} // namespace htrb::fb
