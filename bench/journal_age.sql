-- A journal of @BATCHES@ whole-state batches of CA, each writing every zip code of the state, in
-- the layout the programs kept before the file's versions: TAXbatch without in_force and note
-- kept, TAXchange keyed by batch and zip code and indexed by zip code. Run on TAX.DBZ with
-- KAV.DBZ attached as kav.
DROP TABLE IF EXISTS TAXlatest;
DROP TABLE IF EXISTS TAXchange;
DROP TABLE IF EXISTS TAXbatch;
CREATE TABLE TAXbatch (id INTEGER PRIMARY KEY, time TEXT NOT NULL, login TEXT NOT NULL,
  program TEXT NOT NULL, target_kind TEXT NOT NULL, target TEXT NOT NULL, change TEXT NOT NULL,
  outcome TEXT NOT NULL, count INTEGER NOT NULL, in_force TEXT, note TEXT);
CREATE TABLE TAXchange (batch INTEGER NOT NULL, zip TEXT NOT NULL, old_rate TEXT,
  new_rate TEXT, PRIMARY KEY (batch, zip)) WITHOUT ROWID;
CREATE INDEX TAXbatch_time ON TAXbatch (time);
CREATE INDEX TAXchange_zip ON TAXchange (zip, batch);
CREATE TEMP TABLE zips AS SELECT DISTINCT ZipCode AS zip FROM kav.KAVinfo WHERE State = 'CA';
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < @BATCHES@)
INSERT INTO TAXbatch
  SELECT i, strftime('%Y-%m-%dT%H:%M:%SZ', '2026-01-01', '+' || i || ' hours'), 'bench',
    'kavrate', 'state', 'CA', '+0.5', 'complete', (SELECT count(*) FROM temp.zips), NULL, NULL
  FROM n;
INSERT INTO TAXchange SELECT b.id, z.zip, '7.0000', '7.5000' FROM TAXbatch AS b, temp.zips AS z
  ORDER BY b.id, z.zip;
COMMIT;
PRAGMA user_version = 0;
