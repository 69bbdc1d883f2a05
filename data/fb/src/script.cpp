#include "fb/script.h"

#include <QRegularExpression>

namespace htrb::fb {
namespace {

// Position after a quoted text or a comment starting at i, or i when none starts there.
qsizetype skipQuotedOrComment(const QString& s, qsizetype i) {
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (c == '\'' || c == '"') {
        qsizetype j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) { // doubled quote inside the text
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
        const qsizetype end = s.indexOf('\n', i);
        return end < 0 ? n : end + 1;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

bool isQuote(QChar c) {
    return c == '\'' || c == '"';
}

// The statement with each comment replaced by a blank, so a comment anywhere (before a SET TERM
// or a COMMIT, too) changes nothing about what the statement is.
QString withoutComments(const QString& statement) {
    QString out;
    for (qsizetype i = 0; i < statement.size();) {
        const qsizetype next = skipQuotedOrComment(statement, i);
        if (next == i) {
            out += statement[i++];
        } else {
            out += isQuote(statement[i]) ? statement.mid(i, next - i) : QStringLiteral(" ");
            i = next;
        }
    }
    return out.simplified();
}

// Each statement commits by itself, so an explicit COMMIT in a script has nothing left to do.
bool isCommit(const QString& code) {
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return commit.match(code).hasMatch();
}

} // namespace

QStringList SplitScript(const QString& script) {
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+?)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    qsizetype start = 0;
    const qsizetype n = script.size();
    auto finish = [&](qsizetype end) {
        const QString statement = script.mid(start, end - start).trimmed();
        const QString code = withoutComments(statement);
        const auto m = setTerm.match(code);
        if (m.hasMatch())
            terminator = m.captured(1);
        else if (!code.isEmpty() && !isCommit(code))
            statements << statement;
    };
    for (qsizetype i = 0; i < n;) {
        const qsizetype next = skipQuotedOrComment(script, i);
        if (next != i) {
            i = next;
            continue;
        }
        if (script.mid(i, terminator.size()) == terminator) {
            const qsizetype length = terminator.size(); // finish() may switch to a new terminator
            finish(i);
            i += length;
            start = i;
            continue;
        }
        ++i;
    }
    finish(n);
    return statements;
}

} // namespace htrb::fb

#include "fb/db.h"

namespace htrb::fb {

ScriptResult ExecuteScript(Connection& connection, const QString& script) {
    ScriptResult result;
    for (const QString& statement : SplitScript(script)) {
        Transaction tx(connection, TxMode::NoWait);
        try {
            Statement st(connection);
            // A colon in a script is no parameter marker: run the text as written.
            st.prepareLiteral(tx, statement);
            st.execute(tx);
            tx.commit();
            ++result.executed;
        } catch (const Error& e) {
            result.ok = false;
            result.failedStatement = statement;
            result.error = e.serverText();
            return result;
        }
    }
    return result;
}

} // namespace htrb::fb
