-- The sqlite3 shell's peer of `kavrate --format csv lookup < zips.txt` (bench/interchange_pairs.sh),
-- run in the folder of KAV.DBZ with TAX.DBZ as the main file and the kavtext extension loaded:
-- the same two files, each wanted zip code's location records by the same index keys, its rate,
-- and its last change from the journal.
ATTACH 'KAV.DBZ' AS kav;
.mode csv
CREATE TEMP TABLE wanted (zip TEXT);
.import zips.txt wanted
SELECT w.zip, k.State, k.City, k.County, t.TaxNum,
  (SELECT c.batch || ' ' || coalesce(c.old_rate, '') FROM TAXchange AS c
    WHERE c.zip = w.zip ORDER BY c.batch DESC LIMIT 1)
  FROM wanted AS w JOIN kav.KAVInfo AS k ON kavkey(k.ZipCode) = kavkey(w.zip)
  LEFT JOIN TAXinfo AS t ON kavkey(t.ZipCode) = kavkey(w.zip);
