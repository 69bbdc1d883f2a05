-- What each strand program's window shows, for the board and its alert watcher: one row per strand,
-- replaced by the strand program at most every few seconds. AKTUALISIERT comes from the database's
-- clock, so stations whose clocks differ still agree how old a row is. DATEN is a JSON object.
CREATE TABLE LIVESTATUS (
  STRANG        VARCHAR(20) NOT NULL,
  AKTUALISIERT  TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
  DATEN         VARCHAR(8000),
  CONSTRAINT PK_LIVESTATUS PRIMARY KEY (STRANG)
);

-- Every alert the board's watcher raised: when it began and when it ended (ENDE NULL: still open).
CREATE GENERATOR GEN_ALARME_ID;

CREATE TABLE ALARME (
  ALARMID       INTEGER NOT NULL,
  STRANG        VARCHAR(20),
  ART           VARCHAR(20) NOT NULL,
  TEXT          VARCHAR(400) NOT NULL,
  BEGINN        TIMESTAMP NOT NULL,
  ENDE          TIMESTAMP,
  CONSTRAINT PK_ALARME PRIMARY KEY (ALARMID)
);
