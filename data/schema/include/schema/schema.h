#pragma once
// The database the programs require: creation from the project's schema and a check of an
// existing database against it.
#include "fb/db.h"
#include <QString>
#include <QStringList>
#include <vector>

namespace htrb::schema {

// The schema script (sql/htrb.sql).
QString SchemaSql();

// Creates a new database (dialect 3, default character set WIN1252), runs the schema script and
// records the shipped updates (schema/updates.h) as applied after running them.
// Refuses an existing file. Throws fb::Error; a failing schema statement removes nothing but
// names the statement.
void CreateDatabase(const fb::ConnectParams& params);

struct ColumnSpec {
    const char* name;
    const char* type; // "INTEGER", "SMALLINT", "DOUBLE PRECISION", "DATE", "TIMESTAMP", "VARCHAR(n)"
};
const std::vector<ColumnSpec>& AuftraegeColumns();
const std::vector<ColumnSpec>& MessdatenColumns();
const std::vector<ColumnSpec>& InsMessdatensatzParams();
const std::vector<ColumnSpec>& UpdAuftragParams();

// Every missing or mismatching table, column, generator, trigger, procedure and parameter, one
// German line each; empty when the database has all the programs need. Float columns may be
// FLOAT or DOUBLE PRECISION, text columns CHAR or VARCHAR of the same width.
QStringList CheckSchema(fb::Connection& connection);

} // namespace htrb::schema
