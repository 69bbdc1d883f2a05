#pragma once
// A test installation (configuration in a temporary site) with a fresh database at the default
// place; the messages the data layer shows are recorded.
#include "fb/db.h"
#include "schema/schema.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <htrbtest/db.h>
#include <htrbtest/messages.h>
#include <htrbtest/site.h>
#include <qzlib/fil.h>
#include <qzlib/init.h>

namespace htrbtest {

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

} // namespace htrbtest
