/*
 * Checks two script helpers against tables of cases: SplitScript, which cuts a script into
 * statements at its current terminator, and ParseParameters, which turns named markers into "?"
 * and reports the names in order. Each row is compared as a whole, and its name or SQL text is
 * added to the failure message so the failing case can be found.
 */
#include "fb/db.h"
#include "fb/script.h"

#include <gtest/gtest.h>

using namespace htrb::fb;

// Terminators inside quoted text, doubled quotes and comments never split a statement. SET TERM
// changes the terminator and is dropped, and so is COMMIT. A comment before an ordinary statement
// stays part of it, but a remainder that holds only comments yields nothing.
TEST(SplitScript, StatementsAndTerminators) {
    const struct {
        const char* name;
        const char* script;
        QStringList statements;
    } cases[] = {
        {"plain",
         "CREATE TABLE A (X INTEGER);\nINSERT INTO A VALUES (1);",
         {"CREATE TABLE A (X INTEGER)", "INSERT INTO A VALUES (1)"}},
        {"empty", "  \n\n", {}},
        {"last without terminator",
         "SELECT 1 FROM RDB$DATABASE;\nSELECT 2 FROM RDB$DATABASE",
         {"SELECT 1 FROM RDB$DATABASE", "SELECT 2 FROM RDB$DATABASE"}},
        {"terminator in text", "INSERT INTO A VALUES ('a;b');", {"INSERT INTO A VALUES ('a;b')"}},
        {"doubled quote", "INSERT INTO A VALUES ('it''s;');", {"INSERT INTO A VALUES ('it''s;')"}},
        {"terminator in comments",
         "-- one; two\nSELECT 1 /* ; */ FROM RDB$DATABASE;",
         {"-- one; two\nSELECT 1 /* ; */ FROM RDB$DATABASE"}},
        {"comment only", "/* nothing ; here */\n-- nor here\n", {}},
        {"set term body",
         "SET TERM ^ ;\nCREATE PROCEDURE P AS\nBEGIN\n  X = 1;\n  Y = 2;\nEND^\nSET TERM ; ^\nSELECT 1 FROM "
         "RDB$DATABASE;",
         {"CREATE PROCEDURE P AS\nBEGIN\n  X = 1;\n  Y = 2;\nEND", "SELECT 1 FROM RDB$DATABASE"}},
        {"set term lower case, two letters", "set term !! ;\nA; B!!\nset term ; !!\nC;", {"A; B", "C"}},
        {"comment line before set term",
         "-- procedures\nSET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN X = 1; END^\n/* back */ SET TERM ; ^\nC;",
         {"CREATE PROCEDURE P AS BEGIN X = 1; END", "C"}},
        {"comments inside set term and before commit",
         "SET /* new */ TERM ^ -- terminator\n;\nA; B^\n-- done\nCOMMIT^\nSET TERM ; ^",
         {"A; B"}},
        {"comment in the last statement only", "A;\n-- the end", {"A"}},
        {"commit is implied",
         "INSERT INTO A VALUES (1);\nCOMMIT;\ncommit work;",
         {"INSERT INTO A VALUES (1)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitScript(QString::fromUtf8(c.script)), c.statements) << c.name;
}

// A bare "?" adds an empty name. Colons inside quotes, comments or a time literal are neither
// rewritten nor named.
TEST(ParseParameters, NamedAndPositionalMarkers) {
    const struct {
        const char* sql;
        const char* rewritten;
        QStringList names;
    } cases[] = {
        {"delete from Messdaten where Auftragkey = :Auftragkey",
         "delete from Messdaten where Auftragkey = ?",
         {"Auftragkey"}},
        {"UPDATE T SET A = :A, B = :B_2 WHERE K = :OLD_K",
         "UPDATE T SET A = ?, B = ? WHERE K = ?",
         {"A", "B_2", "OLD_K"}},
        {"SELECT ':no', \":no\" FROM T WHERE X = ?", "SELECT ':no', \":no\" FROM T WHERE X = ?", {""}},
        {"SELECT 1 -- :no\nFROM T /* :no */ WHERE A=:a",
         "SELECT 1 -- :no\nFROM T /* :no */ WHERE A=?",
         {"a"}},
        {"SELECT CAST('10:30' AS TIME) FROM T", "SELECT CAST('10:30' AS TIME) FROM T", {}},
    };
    for (const auto& c : cases) {
        QStringList names;
        // names is filled through the reference and starts empty for each case, so each case's
        // list is checked on its own.
        EXPECT_EQ(ParseParameters(QString::fromUtf8(c.sql), names), QString::fromUtf8(c.rewritten)) << c.sql;
        EXPECT_EQ(names, c.names) << c.sql;
    }
}
