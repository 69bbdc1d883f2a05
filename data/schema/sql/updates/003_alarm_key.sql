-- The watcher's key of each alert (strand, kind and what it concerns), so a board that starts again
-- takes over the alerts still open instead of raising them a second time.
ALTER TABLE ALARME ADD SCHLUESSEL VARCHAR(120);
