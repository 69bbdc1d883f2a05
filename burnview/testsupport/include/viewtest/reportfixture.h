#pragma once
// An order with a known outcome for the test report: nine positions at 150 °C case temperature
// and 1000 V on both sides, hourly records 1 … 40 with 21 and 22 lost. Position 9 is empty and the
// negative side of 8 too; the negative side of 3 ends at eight times its start leakage, the
// positive side of 5 is switched off by a limit violation at 9 h, the negative side of 6 ends
// above the order's i max. Everything else passes.
#include <algorithm>
#include <records/auftragskopf.h>
#include <records/messdaten.h>
#include <vector>

namespace viewtest {

inline htrb::TAuftragskopf ReportOrder(int key = 1) {
    htrb::TAuftragskopf h;
    h.AUFTRAGKEY = key;
    h.MESSNR = "HTRB-2024-017";
    h.TYP = "FF450R12";
    h.BAUNR = "B-4711";
    h.BAUFORM = "EconoDUAL";
    h.STRANG = "Strang 1";
    h.BEDIENER = "ab";
    h.KOMMENTAR = "Qualifikation Los 17";
    h.Status = htrb::OrderStatus::Finished;
    h.REGELMODUS = 0;
    h.T_CASE = 150;
    h.U_AUFDRUCK_POS = h.U_AUFDRUCK_NEG = 1250;
    h.PROZ_AUFDRUCK_POS = h.PROZ_AUFDRUCK_NEG = 80;
    h.U_S_POS = h.U_S_NEG = 1000;
    h.I_MAX_POS = h.I_MAX_NEG = 1.0;
    h.I_SUM_MAX_POS = h.I_SUM_MAX_NEG = 9;
    h.U_GATE = -15;
    h.I_GATE_MAX_POS = h.I_GATE_MAX_NEG = 0.5;
    h.DAUER_GESAMT_STD = 39;
    for (int k = 0; k < htrb::kPositions; ++k) {
        h.N[k] = k < 8 ? QString("DUT-%1").arg(k + 1) : QString();
        h.P[k] = k < 8;
        h.M[k] = k < 7;
    }
    return h;
}

// Record n: hour n − 1; start at 25 °C without voltage, heating in records 2 and 3.
inline htrb::TMessdaten ReportRecord(int key, int n) {
    htrb::TMessdaten r;
    r.AUFTRAGKEY = key;
    r.SATZNR = n;
    r.ZEITPUNKT = 45352.25 + (n - 1) / 24.0;
    r.ZEIT_STD = n - 1;
    r.STATUS = "3";
    r.EREIGNIS = n == 1    ? "Versuchsstart"
                 : n == 10 ? "Grenzwertverletzung I+[5]"
                 : n == 30 ? "Manuell Stop"
                 : n == 31 ? "Fortsetzung"
                 : n == 40 ? "Versuchsende"
                           : "Speicherzyklus";
    const double temperature = n == 1 ? 25 : n == 2 ? 100 : n == 3 ? 140 : 150;
    r.U_DRM = r.U_RRM = n == 1 ? 0 : n == 2 ? 500 : 1000;
    const double rise = std::max(0, n - 4); // hours at test temperature
    for (int k = 0; k < htrb::kPositions; ++k) {
        const bool pos = k < 8, neg = k < 7;
        r.TC[k] = temperature + 0.1 * k;
        r.TCSoll[k] = 150;
        r.Tj_pos[k] = pos ? r.TC[k] + 2.3 : -0.1;
        r.Tj_neg[k] = neg ? r.TC[k] + 2.0 : -0.1;
        const double leak = r.U_DRM > 0 ? 0.100 + 0.001 * (k + 1) + 0.0005 * rise : 0;
        r.I_DRM[k] = pos ? leak : -0.001;
        r.I_RRM[k] = neg ? leak : -0.001;
        r.Ig_pos[k] = pos ? 0.05 : -0.01;
        r.Ig_neg[k] = neg ? 0.05 : -0.01;
        r.ug_pos[k] = pos ? -15 : -0.01;
        r.ug_neg[k] = neg ? -15 : -0.01;
    }
    if (n >= 4) {
        r.I_RRM[2] = 0.1 + 0.7 * rise / 36.0; // 0.1 → 0.8 mA
        r.I_RRM[5] = 0.5 + 0.7 * rise / 36.0; // 0.5 → 1.2 mA
    }
    if (n >= 10) r.I_DRM[4] = 0; // switched off
    for (int k = 0; k < htrb::kPositions; ++k) {
        r.I_DRM_SUM += std::max(0.0, r.I_DRM[k]);
        r.I_RRM_SUM += std::max(0.0, r.I_RRM[k]);
    }
    return r;
}

inline std::vector<htrb::TMessdaten> ReportRecords(int key = 1) {
    std::vector<htrb::TMessdaten> records;
    for (int n = 1; n <= 40; ++n)
        if (n != 21 && n != 22) records.push_back(ReportRecord(key, n));
    return records;
}

} // namespace viewtest
