#include "fb/script.h"

#include <QRegularExpression>

namespace htrb::fb {
namespace {

// Position after a quoted text or a comment starting at i, or i when none starts there. `closed`
// tells whether it ended before the script did (a line comment always does).
qsizetype skipQuotedOrComment(const QString& s, qsizetype i, bool* closed = nullptr) {
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (closed) *closed = true;
    const auto open = [&] {
        if (closed) *closed = false;
        return n;
    };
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
        return open();
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
        const qsizetype end = s.indexOf('\n', i);
        return end < 0 ? n : end + 1;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
        return end < 0 ? open() : end + 2;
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

QString UnterminatedPart(const QString& script) {
    for (qsizetype i = 0; i < script.size();) {
        bool closed = true;
        const qsizetype next = skipQuotedOrComment(script, i, &closed);
        if (!closed) {
            const QString what = script[i] == '/'
                                     ? QStringLiteral("Kommentar \"/*\" ohne \"*/\"")
                                     : QStringLiteral("Text ohne schließendes %1").arg(script[i]);
            return QStringLiteral("%1 ab: %2").arg(what, script.mid(i, 60).simplified());
        }
        i = next == i ? i + 1 : next;
    }
    return {};
}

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

namespace {

// isql's own SET commands, which the engine does not know. The update connection always speaks
// dialect 3 and WIN1252, so a script that asks for just that runs without the line; one that asks
// for anything else would run differently than its author meant and is refused.
struct Directive {
    bool isDirective = false;
    QString refusal; // empty: the line can be skipped
};

Directive isqlDirective(const QString& statement) {
    static const QRegularExpression dialect(QStringLiteral("^SET\\s+SQL\\s+DIALECT\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression names(QStringLiteral("^SET\\s+NAMES\\s+(\\S+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString code = withoutComments(statement);
    if (const auto m = dialect.match(code); m.hasMatch())
        return {true, m.captured(1) == QLatin1String("3")
                          ? QString()
                          : QStringLiteral("%1: Updates laufen im SQL-Dialekt 3").arg(code)};
    if (const auto m = names.match(code); m.hasMatch())
        return {true, m.captured(1).compare(QLatin1String("WIN1252"), Qt::CaseInsensitive) == 0
                          ? QString()
                          : QStringLiteral("%1: Updates laufen mit dem Zeichensatz WIN1252").arg(code)};
    return {};
}

} // namespace

ScriptResult ExecuteScript(Connection& connection, const QString& script) {
    ScriptResult result;
    // Refused before anything runs: a script that cannot be read as a whole changes nothing.
    const auto refuse = [&](const QString& statement, const QString& reason) {
        result.ok = false;
        result.failedStatement = statement;
        result.error = reason;
        return result;
    };
    const QString unterminated = UnterminatedPart(script);
    if (!unterminated.isEmpty()) return refuse(QString(), unterminated);
    const QStringList statements = SplitScript(script);
    for (const QString& statement : statements)
        if (const Directive d = isqlDirective(statement); !d.refusal.isEmpty())
            return refuse(statement, d.refusal);
    for (const QString& statement : statements) {
        if (isqlDirective(statement).isDirective) {
            result.skipped << withoutComments(statement);
            continue;
        }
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
