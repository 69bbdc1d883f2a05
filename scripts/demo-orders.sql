-- Sample orders of the demo site: one running order per strand (keys 1-3, held by the simulators
-- from the start) and one released order per strand waiting for the operator.
SET NAMES WIN1252;
INSERT INTO AUFTRAEGE (AUFTRAGKEY, MESSNR, BAUNR, BAUFORM, TYP, DATUM, BEDIENER, STRANG, KOMMENTAR, REGELMODUS,
  T_CASE, T_JUNCTION, T_DIODE, U_AUFDRUCK_POS, U_AUFDRUCK_NEG, PROZ_AUFDRUCK_POS, PROZ_AUFDRUCK_NEG,
  I_MAX_POS, I_MAX_NEG, I_SUM_MAX_POS, I_SUM_MAX_NEG, U_S_POS, U_S_NEG, U_GATE, I_GATE_MAX_POS, I_GATE_MAX_NEG,
  P01, P02, P03, P04, P05, P06, P07, P08, P09, M01, M02, M03, M04, M05, M06, M07, M08, M09,
  DAUER_1_STD, SPEICHERFREQ_1_MIN, DAUER_GESAMT_STD, SPEICHERFREQ_GESAMT_MIN, RESTLAUFZEIT, STATUS, ANZAHLDATENSAETZE)
SELECT k, m, 'B' || k, 'EconoDUAL', 'FF450R12', CURRENT_DATE, 'Demo', s, 'Demo-Auftrag', 0,
  125, 150, 140, 1200, 1200, 100, 100, 5, 5, 40, 40, 1200, 1200, -15, 1, 1,
  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
  24, 15, 1000, 60, 1000, st, 0
FROM (
  -- Text literals of a UNION are CHAR of the longest one; as VARCHAR they keep their own length
  -- ('Freigegeben' would otherwise arrive padded with blanks and not count as released).
  SELECT 1 AS k, CAST('DEMO-S1-001' AS VARCHAR(20)) AS m, CAST('STRANG1' AS VARCHAR(20)) AS s,
    CAST('Versuch aktiv' AS VARCHAR(40)) AS st FROM RDB$DATABASE UNION ALL
  SELECT 2, 'DEMO-S2-001', 'STRANG2', 'Versuch aktiv' FROM RDB$DATABASE UNION ALL
  SELECT 3, 'DEMO-S3-001', 'STRANG3', 'Versuch aktiv' FROM RDB$DATABASE UNION ALL
  SELECT 4, 'DEMO-S1-002', 'STRANG1', 'Freigegeben' FROM RDB$DATABASE UNION ALL
  SELECT 5, 'DEMO-S2-002', 'STRANG2', 'Freigegeben' FROM RDB$DATABASE UNION ALL
  SELECT 6, 'DEMO-S3-002', 'STRANG3', 'Freigegeben' FROM RDB$DATABASE
) AS x;
SET GENERATOR GEN_AUFTRAEGE_ID TO 100;
COMMIT;
