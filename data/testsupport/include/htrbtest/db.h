#pragma once
// Statements a test runs on a database directly, each in a transaction of its own.
#include <QList>
#include <QProcess>
#include <QVariantList>
#include <fb/db.h>
#include <gtest/gtest.h>

namespace htrbtest {

// Runs a statement (DDL and literal SQL included) and commits.
inline void Exec(htrb::fb::Connection& c, const QString& sql) {
    htrb::fb::Transaction tx(c);
    htrb::fb::Statement st(c);
    st.prepareLiteral(tx, sql);
    st.execute(tx);
    tx.commit();
}

// The first column of a singleton query (SELECT COUNT(*) …).
inline int64_t Scalar(htrb::fb::Connection& c, const QString& sql) {
    htrb::fb::Transaction tx(c);
    htrb::fb::Statement st(c);
    st.prepare(tx, sql);
    st.execute(tx);
    return st.asInt(0);
}

// Every row of a query, each as its column values.
inline QList<QVariantList> Rows(htrb::fb::Connection& c, const QString& sql) {
    htrb::fb::Transaction tx(c, htrb::fb::TxMode::ReadOnly);
    htrb::fb::Statement st(c);
    st.prepare(tx, sql);
    st.open(tx);
    QList<QVariantList> rows;
    while (st.fetch()) {
        QVariantList row;
        for (int i = 0; i < st.columnCount(); ++i)
            row << st.asVariant(i);
        rows << row;
    }
    return rows;
}

// gfix on the database as an administrator runs it (an embedded database takes the engine settings from
// this process's environment, set by its first attach); fails the test when gfix does.
inline void Gfix(const htrb::fb::ConnectParams& p, const QStringList& args) {
    QProcess gfix;
    gfix.start("gfix",
               QStringList{"-user", p.user, "-password", p.password} + args + QStringList{p.database});
    ASSERT_TRUE(gfix.waitForFinished(60000));
    ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
}

} // namespace htrbtest
