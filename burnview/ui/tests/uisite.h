#pragma once
// A test installation with a database at the configured place, some orders and records, the data
// module and the windows of the evaluation program.
#include "view/foachse.h"
#include "view/foauswertung.h"
#include "view/fochartsettings.h"
#include "view/forohdaten.h"

#include <viewtest/support.h>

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
    UiSite()
        : db("INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY, BAUNR, DAUER_GESAMT_STD, REGELMODUS, T_CASE, "
             "T_JUNCTION, STATUS, RESTLAUFZEIT) VALUES ('M100', 1, 'B-7', 1000, 1, 150, 175, 'Versuch "
             "aktiv', "
             "12.345);"
             "INSERT INTO AUFTRAEGE (MESSNR, AUFTRAGKEY, REGELMODUS) VALUES ('M200', 2, 5);"),
          site(db.site), dm(db.dm) {
        for (int n = 1; n <= 30; ++n)
            EXPECT_EQ(dm.BackfillRecord(Record(1, n)).status, htrb::StoreStatus::Stored);
        main = std::make_unique<TFoAuswertung>(dm, &rohdaten, &axis, &chartSettings);
        main->resize(1280, 900);
        main->show();
    }
    ~UiSite() { main.reset(); }

    DatabaseSite db;
    htrbtest::TestSite& site;
    TDMhtrb& dm;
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
