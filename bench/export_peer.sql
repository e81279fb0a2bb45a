-- The sqlite3 shell's peer of `kavrate export --format woocommerce` (bench/interchange_pairs.sh),
-- run with TAX.DBZ as the main file, KAV.DBZ beside it and the kavtext extension loaded: each
-- zip code's rate with the state of its first location record, in the ZipCode index's order,
-- byte for byte what kavrate writes.
ATTACH 'KAV.DBZ' AS kav;
.mode list
.separator ,
.print "Country code,State code,Postcode / ZIP,City,Rate %,Tax name,Priority,Compound,Shipping,Tax class"
SELECT 'US',
       (SELECT k.State FROM kav.KAVinfo AS k WHERE kavkey(k.ZipCode) = kavkey(t.ZipCode)
          ORDER BY k.rowid LIMIT 1),
       t.ZipCode, NULL, t.TaxNum, 'Sales Tax', 1, 0, 1, NULL
  FROM TAXinfo AS t ORDER BY kavkey(t.ZipCode);
