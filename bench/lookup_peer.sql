-- The sqlite3 shell's peer of `kavrate --format csv lookup` (bench/lookup_pairs.sh), run in the
-- files' folder with TAX.DBZ as the main file, KAV.DBZ beside it and the kavtext extension
-- loaded, on the zip codes of wanted.txt, each with a rate and a journal: each zip code's
-- location records with its rate and the last change of the journal (the head of the zip code's
-- chain in TAXlatest), found by the same indexes
-- and read once, then written byte for byte as kavrate writes its rows, and into notes.txt the
-- notes of the zip codes in more than one county or city.
ATTACH 'KAV.DBZ' AS kav;
CREATE TEMP TABLE wanted (zip TEXT);
.mode csv
.import wanted.txt wanted
CREATE TEMP TABLE found AS
  SELECT w.rowid AS n, w.zip AS zip, rtrim(k.State) AS state, rtrim(k.City) AS city,
         rtrim(k.County) AS county, rtrim(t.TaxNum) AS rate, b.id AS batch, b.time AS time
    FROM wanted AS w
    JOIN kav.KAVinfo AS k ON kavkey(k.ZipCode) = kavkey(w.zip)
    JOIN TAXinfo AS t ON kavkey(t.ZipCode) = kavkey(w.zip)
    JOIN TAXlatest AS l ON l.zip = rtrim(t.ZipCode)
    JOIN TAXbatch AS b ON b.id = l.batch
    ORDER BY w.rowid, k.rowid;
.mode list
.separator "" "\r\n"
.print "\"zip\",\"state\",\"city\",\"county\",\"rate\",\"last_batch\",\"last_time\",\"source\",\"parts\"\r"
SELECT printf('"%w","%w","%w","%w","%w","%d","%w","TAXinfo",', zip, state, city, county, rate,
              batch, time)
  FROM found ORDER BY rowid;
.output notes.txt
.separator "" ""
SELECT iif(counties > 1, zip || ': in ' || counties || ' counties' || char(10), '') ||
       iif(cities > 1, zip || ': in ' || cities || ' cities' || char(10), '')
  FROM (SELECT n, zip, count(DISTINCT county) AS counties, count(DISTINCT city) AS cities
          FROM found GROUP BY n)
  WHERE counties > 1 OR cities > 1
  ORDER BY n;
