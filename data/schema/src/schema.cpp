/*
 * Creates a database from the schema script and the recorded updates, and checks an existing
 * database against the expected tables, generator, trigger, key, index and procedures by reading
 * the engine's system tables. CheckSchema runs every check in one read-only transaction and
 * collects one German line per problem, so an empty list means the database matches. Columns and
 * parameters are read by fetchColumns, which turns each field's type code, scale and length into a
 * type text through typeName. columnForm and paramFamily then loosen that text before it is
 * compared with the expected type.
 */
#include "schema/schema.h"

#include "fb/script.h"
#include "schema/updates.h"

#include <QFile>
#include <QFileInfo>
#include <map>

namespace htrb::schema {
namespace {

struct DbColumn {
    QString name;
    QString type;
};

// RDB$FIELDS.RDB$FIELD_TYPE codes of the engine's system tables.
enum FieldType : int {
    SmallInt = 7,
    Integer = 8,
    Float = 10,
    Date = 12,
    Time = 13,
    Char = 14,
    BigInt = 16,
    Boolean = 23,
    Double = 27,
    Timestamp = 35,
    Varchar = 37,
    Blob = 261,
};

// Builds a declaration text from a type code. A nonzero scale, stored negative, turns the integer
// codes into NUMERIC with a precision fixed per code, so code 8 with scale -2 gives NUMERIC(9,2)
// whatever precision was declared. Length is used only for CHAR and VARCHAR. An unknown code
// yields TYP and the number, which matches no expected type.
QString typeName(int type, int scale, int length) {
    auto scaled = [scale](const char* numeric, const char* plain) {
        return scale ? QString::fromLatin1(numeric).arg(-scale) : QString::fromLatin1(plain);
    };
    switch (type) {
    case SmallInt:
        return scaled("NUMERIC(4,%1)", "SMALLINT");
    case Integer:
        return scaled("NUMERIC(9,%1)", "INTEGER");
    case BigInt:
        return scaled("NUMERIC(18,%1)", "BIGINT");
    case Float:
        return QStringLiteral("FLOAT");
    case Double:
        return QStringLiteral("DOUBLE PRECISION");
    case Date:
        return QStringLiteral("DATE");
    case Time:
        return QStringLiteral("TIME");
    case Timestamp:
        return QStringLiteral("TIMESTAMP");
    case Varchar:
        return QStringLiteral("VARCHAR(%1)").arg(length);
    case Char:
        return QStringLiteral("CHAR(%1)").arg(length);
    case Boolean:
        return QStringLiteral("BOOLEAN");
    case Blob:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TYP%1").arg(type);
    }
}

// Forms the programs treat alike: float widths, and CHAR/VARCHAR of one width.
QString columnForm(const QString& type) {
    // FLOAT and DOUBLE PRECISION compare equal. CHAR(10) becomes VARCHAR(10), so it matches
    // VARCHAR(10) but still not VARCHAR(12).
    if (type == QLatin1String("FLOAT")) return QStringLiteral("DOUBLE PRECISION");
    if (type.startsWith(QLatin1String("CHAR("))) return QStringLiteral("VAR") + type;
    return type;
}

// What a positional parameter must accept: a number, a whole number, a text or a time.
QString paramFamily(const QString& type) {
    // All integer codes share one family and NUMERIC of any scale joins the floats, so an INTEGER
    // parameter passes where BIGINT is expected. DATE, TIMESTAMP and other types fall through
    // unchanged and must match exactly.
    if (type == QLatin1String("SMALLINT") || type == QLatin1String("INTEGER") ||
        type == QLatin1String("BIGINT"))
        return QStringLiteral("integer");
    if (type == QLatin1String("FLOAT") || type == QLatin1String("DOUBLE PRECISION") ||
        type.startsWith("NUMERIC"))
        return QStringLiteral("float");
    if (type.contains(QLatin1String("CHAR"))) return QStringLiteral("text");
    return type;
}

// The query's single parameter is the table or procedure name, and its four columns are name, type
// code, scale and length. Names are trimmed so they compare with the unpadded expected names, and
// rows keep the query's order.
std::vector<DbColumn> fetchColumns(fb::Connection& c, fb::Transaction& tx, const QString& sql,
                                   const QString& owner) {
    fb::Statement st(c);
    st.prepare(tx, sql);
    st.setText(0, owner);
    st.open(tx);
    std::vector<DbColumn> out;
    while (st.fetch())
        out.push_back(
            {st.asText(0).trimmed(), typeName(int(st.asInt(1)), int(st.asInt(2)), int(st.asInt(3)))});
    return out;
}

// Executes a query that returns one row and gives its first column; here it serves the COUNT(*)
// existence tests.
int count(fb::Connection& c, fb::Transaction& tx, const QString& sql) {
    fb::Statement st(c);
    st.prepare(tx, sql);
    st.execute(tx);
    return int(st.asInt(0));
}

void checkTable(fb::Connection& c, fb::Transaction& tx, const QString& table,
                const std::vector<ColumnSpec>& expected, QStringList& problems) {
    const auto columns = fetchColumns(
        c, tx,
        "SELECT rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SCALE, "
        "COALESCE(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH) "
        "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "WHERE rf.RDB$RELATION_NAME = ? ORDER BY rf.RDB$FIELD_POSITION",
        table);
    // A table with no rows in the field list does not exist, so its columns are not reported one
    // by one.
    if (columns.empty()) {
        problems << QStringLiteral("Tabelle fehlt: ") + table;
        return;
    }
    // Looked up by name, so the order of columns and any extra columns in the database are not
    // checked.
    std::map<QString, QString> types;
    for (const DbColumn& col : columns)
        types[col.name] = col.type;
    for (const ColumnSpec& spec : expected) {
        const auto it = types.find(QString::fromLatin1(spec.name));
        if (it == types.end())
            problems << QStringLiteral("Spalte fehlt: %1.%2").arg(table, spec.name);
        else if (columnForm(it->second) != columnForm(QString::fromLatin1(spec.type)))
            problems << QStringLiteral("Spalte %1.%2 hat Typ %3 statt %4")
                            .arg(table, spec.name, it->second, spec.type);
    }
}

void checkProcedure(fb::Connection& c, fb::Transaction& tx, const QString& procedure,
                    const std::vector<ColumnSpec>& expected, QStringList& problems) {
    // Existence is checked first so that a missing procedure gives one line instead of a wrong
    // parameter count.
    if (count(c, tx, "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = '" + procedure + "'") ==
        0) {
        problems << QStringLiteral("Prozedur fehlt: ") + procedure;
        return;
    }
    const auto params = fetchColumns(
        c, tx,
        "SELECT pp.RDB$PARAMETER_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SCALE, "
        "COALESCE(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH) "
        "FROM RDB$PROCEDURE_PARAMETERS pp JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = pp.RDB$FIELD_SOURCE "
        "WHERE pp.RDB$PROCEDURE_NAME = ? AND pp.RDB$PARAMETER_TYPE = 0 "
        "ORDER BY pp.RDB$PARAMETER_NUMBER",
        procedure);
    // A count mismatch is reported, yet the pairs up to the shorter list are still compared, so
    // one missing parameter can add lines for the positions after it.
    if (params.size() != expected.size())
        problems << QStringLiteral("Prozedur %1 hat %2 Eingabeparameter statt %3")
                        .arg(procedure)
                        .arg(params.size())
                        .arg(expected.size());
    for (size_t i = 0; i < std::min(params.size(), expected.size()); ++i) {
        const QString want = QString::fromLatin1(expected[i].name);
        // Names compare without regard to case, and types only by family.
        if (params[i].name.compare(want, Qt::CaseInsensitive) != 0 ||
            paramFamily(params[i].type) != paramFamily(QString::fromLatin1(expected[i].type)))
            problems << QStringLiteral("Parameter %1 von %2 ist %3 %4 statt %5 %6")
                            .arg(i + 1)
                            .arg(procedure, params[i].name, params[i].type, want, expected[i].type);
    }
}

} // namespace

// Creates the file, runs the schema script and then the updates. On either failure the connection
// is detached, and an fb::Error carries the engine's message and the first 200 characters of the
// failing statement.
void CreateDatabase(const fb::ConnectParams& params) {
    fb::Connection c;
    c.create(params);
    const fb::ScriptResult result = fb::ExecuteScript(c, SchemaSql());
    if (!result.ok) {
        c.detach();
        throw fb::Error(QStringLiteral("Schema-Anweisung fehlgeschlagen: ") + result.error + "\n" +
                        result.failedStatement.left(200));
    }
    const UpdatesResult updates = ApplyUpdates(c);
    if (!updates.ok()) {
        c.detach();
        throw fb::Error(QStringLiteral("Datenbank-Update %1 fehlgeschlagen: ").arg(updates.failed) +
                        updates.error + "\n" + updates.statement.left(200));
    }
}

QStringList CheckSchema(fb::Connection& c) {
    QStringList problems;
    fb::Transaction tx(c, fb::TxMode::ReadOnly);
    checkTable(c, tx, QStringLiteral("AUFTRAEGE"), AuftraegeColumns(), problems);
    checkTable(c, tx, QStringLiteral("MESSDATEN"), MessdatenColumns(), problems);
    if (count(c, tx, "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_AUFTRAEGE_ID'") ==
        0)
        problems << QStringLiteral("Generator fehlt: GEN_AUFTRAEGE_ID");
    // Any active trigger of type 1 on AUFTRAEGE passes; its body is not read.
    if (count(c, tx,
              "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = 'AUFTRAEGE' AND RDB$TRIGGER_TYPE "
              "= 1 "
              "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0") == 0)
        problems << QStringLiteral("Trigger fehlt: AUFTRAGKEY aus GEN_AUFTRAEGE_ID beim Einfügen");
    if (count(c, tx,
              "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS rc JOIN RDB$INDEX_SEGMENTS s "
              "ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME WHERE rc.RDB$RELATION_NAME = 'AUFTRAEGE' "
              "AND rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND s.RDB$FIELD_NAME = 'AUFTRAGKEY'") == 0)
        problems << QStringLiteral("Primärschlüssel fehlt: AUFTRAEGE.AUFTRAGKEY");
    // Any index whose first segment is AUFTRAGKEY passes, so a compound index led by that column
    // is enough.
    if (count(c, tx,
              "SELECT COUNT(*) FROM RDB$INDICES i JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = "
              "i.RDB$INDEX_NAME "
              "WHERE i.RDB$RELATION_NAME = 'MESSDATEN' AND s.RDB$FIELD_NAME = 'AUFTRAGKEY' "
              "AND s.RDB$FIELD_POSITION = 0") == 0)
        problems << QStringLiteral("Index fehlt: MESSDATEN.AUFTRAGKEY");
    checkProcedure(c, tx, QStringLiteral("INS_MESSDATENSATZ"), InsMessdatensatzParams(), problems);
    checkProcedure(c, tx, QStringLiteral("UPD_AUFTRAG"), UpdAuftragParams(), problems);
    tx.commit();
    return problems;
}

} // namespace htrb::schema
