#pragma once
// A test installation (configuration in a temporary site) with a fresh database at the default
// place, and a recorder of the messages the data layer shows.
#include "fb/db.h"
#include "schema/schema.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <htrbtest/site.h>
#include <qzlib/fil.h>
#include <qzlib/init.h>
#include <qzlib/msg.h>

namespace htrbtest {

class RecordingSink : public qz::MessageSink {
public:
    RecordingSink() { qz::SetMessageSink(this); }
    ~RecordingSink() override { qz::SetMessageSink(nullptr); }
    void showError(const QString& text, int, bool keep) override {
        errors << text;
        kept << keep;
    }
    void showInfo(const QString& text, bool, int) override { infos << text; }
    void showSysInfo(const QString& text) override { infos << text; }
    void hide() override {}
    QStringList errors, infos;
    QList<bool> kept;
};

class DataSite {
public:
    explicit DataSite(const QByteArray& ini = {}) {
        if (!ini.isEmpty()) site.writeIni(ini);
        EXPECT_TRUE(site.start().ok);
    }
    QString defaultDatabase() const { return qz::JoinPath(qz::paths().Datapath, "HTRB_519.fdb"); }
    htrb::fb::ConnectParams params(const QString& db = {}) const {
        htrb::fb::ConnectParams p;
        p.database = db.isEmpty() ? defaultDatabase() : db;
        p.password = "gravelpit";
        return p;
    }
    void createDatabase() const { htrb::schema::CreateDatabase(params()); }
    QByteArray ini() const { return site.iniBytes(); }

    TestSite site;
    RecordingSink messages;
};

inline int64_t Scalar(htrb::fb::Connection& c, const QString& sql) {
    htrb::fb::Transaction tx(c);
    htrb::fb::Statement st(c);
    st.prepare(tx, sql);
    st.execute(tx);
    return st.asInt(0);
}

inline void Exec(htrb::fb::Connection& c, const QString& sql) {
    htrb::fb::Transaction tx(c);
    htrb::fb::Statement st(c);
    st.prepareLiteral(tx, sql);
    st.execute(tx);
    tx.commit();
}

} // namespace htrbtest
