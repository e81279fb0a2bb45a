# What the benchmark scripts share; sourced by sh and bash scripts alike, so plain sh.

# The middle of the numbers on standard input, one a line (of an even count, the lower middle).
median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# The source lines of the set in DIR for the sqlite3 shell's peer of kavgen
# (bench/kavgen_peer.sql): DIR/all.txt, the lines of ZCT1.DAT to ZCT8.DAT without their
# end-of-file mark.
#   write_import_peer DIR
write_import_peer() {
  cat "$1"/ZCT[1-8].DAT | tr -d '\032' >"$1/all.txt"
}

# The sqlite3 shell's peer of kavrate lookup on the demo folder DEMO, made in WORK:
# WORK/zips.txt, 10,000 zip codes that have a rate (so that kavrate ends with status 0);
# WORK/joined.db, every location with its rate in one plain table indexed by zip code without
# kavtext; WORK/lookup.sql, which answers the zip codes from it.
#   write_lookup_peer SQLITE3 BUILD_DIR DEMO WORK
write_lookup_peer() {
  "$1" "$3/TAX.DBZ" "SELECT ZipCode FROM TAXinfo ORDER BY random() LIMIT 10000" >"$4/zips.txt"
  "$1" -bail -cmd ".load $2/tools/sqlite_extension/kavtext" "$4/joined.db" \
    "ATTACH '$3/KAV.DBZ' AS kav; ATTACH '$3/TAX.DBZ' AS tax;
     CREATE TABLE joined AS SELECT k.ZipCode AS zip, k.State, k.City, k.County, t.TaxNum
       FROM kav.KAVinfo AS k LEFT JOIN tax.TAXinfo AS t ON t.ZipCode = k.ZipCode;
     CREATE INDEX joined_zip ON joined (zip);"
  cat >"$4/lookup.sql" <<SQL
CREATE TEMP TABLE wanted (zip TEXT);
.import $4/zips.txt wanted
SELECT w.zip, j.State, j.City, j.County, j.TaxNum FROM wanted AS w LEFT JOIN joined AS j ON j.zip = w.zip;
SQL
}
