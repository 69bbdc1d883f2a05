#pragma once
// A test installation (configuration in a temporary site) with a fresh database at the default
// place; the messages the data layer shows are recorded.
#include "fb/db.h"
#include "schema/schema.h"
#include "schema/tempdb.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <htrbtest/db.h>
#include <htrbtest/messages.h>
#include <htrbtest/site.h>
#include <qzlib/fil.h>
#include <qzlib/init.h>

namespace htrbtest {

// On a test server (HTRB_TEST_SERVER) the site's configuration names the database on that server
// and its password, unless the test configures a database itself.
class DataSite {
public:
    explicit DataSite(const QByteArray& ini = {}) {
        if (!ini.isEmpty()) site.writeIni(ini);
        EXPECT_TRUE(site.start().ok);
        const QString serverPassword = htrb::schema::TestServerPassword();
        if (!serverPassword.isEmpty() && qz::IniReadSecret("HTRB_DB", "server name", "").isEmpty()) {
            qz::IniWriteString("HTRB_DB", "server name", defaultDatabase());
            qz::IniWriteString("HTRB_DB", "Password", serverPassword);
        }
    }
    QString defaultDatabase() const {
        return htrb::schema::TestDatabaseName(qz::JoinPath(qz::paths().Datapath, "HTRB_519.fdb"));
    }
    htrb::fb::ConnectParams params(const QString& db = {}) const {
        return htrb::schema::TestParams(db.isEmpty() ? defaultDatabase()
                                                     : htrb::schema::TestDatabaseName(db));
    }
    void createDatabase() const { htrb::schema::CreateDatabase(params()); }
    QByteArray ini() const { return site.iniBytes(); }

    TestSite site;
    RecordingSink messages;
};

} // namespace htrbtest
