#include "schema/updates.h"

#include "fb/script.h"

namespace htrb::schema {
namespace {

const QString kTable = QStringLiteral("HTRB_UPDATES");

bool tableExists(fb::Connection& c) {
    fb::Transaction tx(c, fb::TxMode::ReadOnly);
    fb::Statement st(c);
    st.prepare(tx, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"));
    st.setText(0, kTable);
    st.execute(tx);
    return st.asInt(0) > 0;
}

// Another program creating the table at the same moment is no failure: the table is there.
void ensureTable(fb::Connection& c) {
    if (tableExists(c)) return;
    try {
        fb::Transaction tx(c);
        fb::Statement st(c);
        st.prepareLiteral(tx, "CREATE TABLE " + kTable +
                                  " (NAME VARCHAR(63) NOT NULL PRIMARY KEY, "
                                  "ZEITPUNKT TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL)");
        st.execute(tx);
        tx.commit();
    } catch (const fb::Error&) {
        if (!tableExists(c)) throw;
    }
}

enum class Claim { Mine, Done, Busy };

// The insert stays uncommitted while the script runs: a second program's insert of the same name
// waits for it and then finds the update done (or claims it, when the first one failed).
Claim claim(fb::Connection& c, fb::Transaction& tx, const QString& name) {
    try {
        fb::Statement st(c);
        st.prepare(tx, "INSERT INTO " + kTable + " (NAME) VALUES (?)");
        st.setText(0, name);
        st.execute(tx);
        return Claim::Mine;
    } catch (const fb::Error& e) {
        tx.rollback();
        if (e.duplicateKey()) return Claim::Done;
        if (e.updateConflict()) return Claim::Busy;
        throw;
    }
}

} // namespace

QStringList AppliedUpdates(fb::Connection& c) {
    QStringList names;
    if (!tableExists(c)) return names;
    fb::Transaction tx(c, fb::TxMode::ReadOnly);
    fb::Statement st(c);
    st.prepare(tx, "SELECT NAME FROM " + kTable + " ORDER BY NAME");
    st.open(tx);
    while (st.fetch())
        names << st.asText(0).trimmed();
    return names;
}

UpdatesResult ApplyUpdates(fb::Connection& c, const std::vector<DatabaseUpdate>& updates) {
    UpdatesResult result;
    if (updates.empty()) return result;
    ensureTable(c);
    const QStringList held = AppliedUpdates(c);
    for (const DatabaseUpdate& update : updates) {
        if (held.contains(update.name)) continue;
        fb::Transaction tx(c);
        // Busy: another program is still running it after the lock wait; it goes on without us.
        if (claim(c, tx, update.name) != Claim::Mine) continue;
        const fb::ScriptResult run = fb::ExecuteScript(c, update.sql);
        if (!run.ok) {
            tx.rollback();
            result.failed = update.name;
            result.error = run.error;
            result.statement = run.failedStatement;
            return result;
        }
        tx.commit();
        result.applied << update.name;
    }
    return result;
}

} // namespace htrb::schema
