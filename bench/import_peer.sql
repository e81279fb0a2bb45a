-- The sqlite3 shell's peer of `kavrate import --accept-review vendor.csv` (bench/interchange_pairs.sh),
-- run in the folder of KAV.DBZ with TAX.DBZ as the main file and the kavtext extension loaded:
-- the file read into a table, the same check of each row's state, the journal's batch and rows
-- (each linked to the zip code's row before, and each zip code's newest row in TAXlatest),
-- the writes, and each zip code's parts kept in place of those it had (each rate other than 0:
-- the state's named by its state, the county's unnamed, the city's by the region, the special
-- districts together, numbered in that order), in one transaction.
ATTACH 'KAV.DBZ' AS kav;
BEGIN;
.import --csv vendor.csv vendor
-- The state check: a row whose zip code the location table puts in another state.
SELECT count(*) FROM vendor AS v WHERE NOT EXISTS (SELECT 1 FROM kav.KAVInfo AS k
  WHERE kavkey(k.ZipCode) = kavkey(v.ZipCode) AND k.State = v.State);
CREATE TEMP TABLE wanted AS SELECT v.ZipCode AS zip,
  printf('%.4f', v.EstimatedCombinedRate * 100) AS rate,
  (SELECT t.TaxNum FROM TAXinfo AS t WHERE kavkey(t.ZipCode) = kavkey(v.ZipCode)) AS old
  FROM vendor AS v;
INSERT INTO TAXbatch (time, login, program, target_kind, target, change, outcome, count, in_force)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ'), 'peer', 'sqlite3', 'import', 'vendor.csv',
          'vendor-zip5', 'complete', (SELECT count(*) FROM wanted WHERE old IS NOT rate), date());
INSERT INTO TAXchange (batch, zip, old_rate, new_rate, previous)
  SELECT (SELECT max(id) FROM TAXbatch), zip, old, rate,
         (SELECT batch FROM TAXlatest WHERE TAXlatest.zip = wanted.zip)
  FROM wanted WHERE old IS NOT rate;
INSERT INTO TAXlatest (zip, batch)
  SELECT zip, (SELECT max(id) FROM TAXbatch) FROM wanted WHERE old IS NOT rate
  ON CONFLICT (zip) DO UPDATE SET batch = excluded.batch;
UPDATE TAXinfo SET TaxNum = w.rate FROM wanted AS w
  WHERE kavkey(TAXinfo.ZipCode) = kavkey(w.zip) AND w.old IS NOT NULL AND w.old != w.rate;
INSERT INTO TAXinfo (ZipCode, TaxNum) SELECT zip, rate FROM wanted WHERE old IS NULL;
CREATE TABLE IF NOT EXISTS TAXzippart (zip TEXT NOT NULL, part INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('state', 'county', 'city', 'special')), name TEXT NOT NULL,
  rate INTEGER NOT NULL, PRIMARY KEY (zip, part)) WITHOUT ROWID;
DELETE FROM TAXzippart WHERE zip IN (SELECT zip FROM wanted);
INSERT INTO TAXzippart (zip, part, kind, name, rate)
  SELECT zip, row_number() OVER (PARTITION BY zip ORDER BY n), kind, name, rate FROM (
    SELECT ZipCode AS zip, 1 AS n, 'state' AS kind, State AS name,
           CAST(round(StateRate * 1000000) AS INTEGER) AS rate FROM vendor
    UNION ALL SELECT ZipCode, 2, 'county', '', CAST(round(EstimatedCountyRate * 1000000) AS INTEGER)
      FROM vendor
    UNION ALL SELECT ZipCode, 3, 'city', TaxRegionName,
      CAST(round(EstimatedCityRate * 1000000) AS INTEGER) FROM vendor
    UNION ALL SELECT ZipCode, 4, 'special', 'special districts',
      CAST(round(EstimatedSpecialRate * 1000000) AS INTEGER) FROM vendor)
  WHERE rate != 0;
COMMIT;
