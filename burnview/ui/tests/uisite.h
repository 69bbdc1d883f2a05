#pragma once
// A test installation with a database at the configured place, some orders and records, the data
// module and the windows of the evaluation program.
#include "view/foachse.h"
#include "view/foauswertung.h"
#include "view/fochartsettings.h"
#include "view/forohdaten.h"
#include "view/recordstore.h"

#include <fb/script.h>
#include <gtest/gtest.h>
#include <htrbtest/site.h>
#include <qzlib/fil.h>
#include <qzlib/init.h>
#include <schema/schema.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace viewtest {

using namespace htrb;
using namespace htrb::view;

// Record n of an order: one record per hour from 01.03.2024 06:00, every value telling its record.
inline TMessdaten Record(int key, int n) {
    TMessdaten r;
    r.AUFTRAGKEY = key;
    r.SATZNR = n;
    r.ZEITPUNKT = 45352.25 + (n - 1) / 24.0;
    r.ZEIT_STD = n - 1;
    r.U_DRM = 1000 + n;
    for (int p = 0; p < 9; ++p)
        r.TC[p] = 100 + 10 * p + n;
    r.STATUS = "B";
    return r;
}

class UiSite {
public:
    UiSite() {
        EXPECT_TRUE(site.start().ok);
        fb::ConnectParams p;
        p.database = qz::JoinPath(qz::paths().Datapath, "HTRB_519.fdb");
        schema::CreateDatabase(p);
        fb::Connection c;
        c.attach(p);
        const fb::ScriptResult r = fb::ExecuteScript(
            c, "INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY, BAUNR, DAUER_GESAMT_STD, REGELMODUS, T_CASE, "
               "T_JUNCTION, "
               "STATUS, RESTLAUFZEIT) VALUES ('M100', 1, 'B-7', 1000, 1, 150, 175, 'Versuch aktiv', 12.345);"
               "INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY, REGELMODUS) VALUES ('M200', 2, 5);");
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        RecordStore store(c);
        for (int n = 1; n <= 30; ++n)
            store.insert(Record(1, n));
        c.detach();
        dm.DataModuleCreate();
        main = std::make_unique<TFoAuswertung>(dm, &rohdaten, &axis, &chartSettings);
        main->resize(1280, 900);
        main->show();
    }
    ~UiSite() { main.reset(); }

    htrbtest::TestSite site;
    TDMhtrb dm;
    TFoRohdaten rohdaten;
    TFoAchse axis;
    TFoChartSettings chartSettings;
    std::unique_ptr<TFoAuswertung> main;
};

inline int CurveIndex(const QString& title) {
    for (size_t i = 0; i < Curves().size(); ++i)
        if (Curves()[i].title == title) return int(i);
    return -1;
}

} // namespace viewtest
