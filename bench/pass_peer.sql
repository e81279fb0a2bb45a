-- The sqlite3 shell's peer of kavutil's whole-state pass (bench/pass_pairs.sh), run in the folder
-- of KAV.DBZ with TAX.DBZ as the main file and the kavtext extension loaded, the state in
-- @state and the move in @move (.parameter set): the same durable work in one transaction, the
-- state's zip codes found by the same index keys, one UPDATE, and the journal's same batch and
-- rows (each zip code's old and new rate, linked to the zip code's row before) with each zip
-- code's newest row in TAXlatest.
ATTACH 'KAV.DBZ' AS kav;
BEGIN;
CREATE TEMP TABLE moved AS
  SELECT rowid AS id, ZipCode AS zip, TaxNum AS old, printf('%.4f', TaxNum + @move) AS new
  FROM TAXinfo WHERE kavkey(ZipCode) IN (SELECT kavkey(ZipCode) FROM kav.KAVInfo
    WHERE kavkey(State, City) >= kavkey(@state)
      AND kavkey(State, City) < substr(kavkey(@state), 1, length(kavkey(@state)) - 1) || char(3));
INSERT INTO TAXbatch (time, login, program, target_kind, target, change, outcome, count, in_force)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ'), 'peer', 'sqlite3', 'state', @state, @move,
          'complete', (SELECT count(*) FROM moved), date());
INSERT INTO TAXchange (batch, zip, old_rate, new_rate, previous)
  SELECT (SELECT max(id) FROM TAXbatch), zip, old, new,
         (SELECT batch FROM TAXlatest WHERE TAXlatest.zip = moved.zip) FROM moved;
INSERT INTO TAXlatest (zip, batch) SELECT zip, (SELECT max(id) FROM TAXbatch) FROM moved WHERE true
  ON CONFLICT (zip) DO UPDATE SET batch = excluded.batch;
UPDATE TAXinfo SET TaxNum = m.new FROM moved AS m WHERE TAXinfo.rowid = m.id;
COMMIT;
