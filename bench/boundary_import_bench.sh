#!/bin/sh
# kavrate import of a generated state boundary file against the sqlite3 shell on the same rows,
# and kavrate lookup of 10,000 ZIP+4 codes against the sqlite3 shell answering them from the
# same file. The boundary: ROWS ZIP+4 ranges (default 5,000,000) over the sample's Ohio zip
# codes, half of them with a special district, after Ohio's rate file; kavrate imports it into
# its tables with both indexes and gives the zip codes their rates in one journaled batch, the
# peer does .import of the same rows into a plain table and makes the same two indexes. Prints
# the median CPU seconds (user + system) of three runs, the ratio kavrate / sqlite3 and the peak
# memory of each; then the tax file's size before and after; then the same for the lookups.
#   bench/boundary_import_bench.sh BUILD_DIR [ROWS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
rows=${2:-5000000}
. "$here/lib.sh"
require_tools "$build/kavrate" "$build/kavgen" "$build/kavutil" /usr/bin/time sqlite3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds and peak resident kilobytes of a command, as "SECONDS KB".
measure() {
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$work/time"
}

db=$work/db
mkdir "$db"
"$here/make_demo.sh" "$build" "$db"
printf '%s\r\n' \
  '39,45,39,0.05750,0.05750,0,0,20000101,99991231' \
  '39,00,049,0.01250,0.01250,0,0,20000101,99991231' \
  '39,01,18000,0.00500,0.00500,0,0,20000101,99991231' \
  '39,26,12,0.00250,0.00250,0,0,20000101,99991231' >"$work/rates.csv"
(cd "$db" && "$build/kavrate" import --accept-review --format sst-rate "$work/rates.csv" >/dev/null)
cp "$db/TAX.DBZ" "$work/TAX.start"

# The boundary: each Ohio zip code in turn gets ranges of two ZIP+4 codes, from 0000 up.
sqlite3 "$db/KAV.DBZ" "SELECT DISTINCT rtrim(ZipCode) FROM KAVinfo WHERE State = 'OH' ORDER BY 1" \
  >"$work/zips"
awk -v rows="$rows" '{ zip[NR] = $1 } END {
  per = int((rows + NR - 1) / NR)
  n = 0
  for (z = 1; z <= NR && n < rows; z++)
    for (r = 0; r < per && n < rows; r++) {
      special = (r % 2) ? ",00,12,26" : ""
      printf "4,20000101,99991231,,,,,,,,,,,,COLUMBUS,,,%s,%04d,%s,%04d,,39,01,049,18000,,,%s\r\n",
             zip[z], 2 * r, zip[z], 2 * r + 1, special
      n++
    }
}' "$work/zips" >"$work/boundary.csv"

# The peer's table: the layout's 29 fields and the first special district's three.
columns=$(awk 'BEGIN { for (i = 0; i < 32; i++) printf "%sc%d TEXT", (i ? ", " : ""), i }')
cat >"$work/peer.sql" <<SQL
CREATE TABLE boundary ($columns);
BEGIN;
.import --csv $work/boundary.csv boundary
CREATE INDEX boundary_range ON boundary (c0, c17, c18);
CREATE INDEX boundary_state ON boundary (c22, c17, c18);
COMMIT;
SQL

: >"$work/ours"
: >"$work/peer"
for i in 1 2 3; do
  cp "$work/TAX.start" "$db/TAX.DBZ"
  (cd "$db" && measure "$build/kavrate" import --accept-review --format sst-boundary \
    "$work/boundary.csv") >>"$work/ours"
  cp "$db/TAX.DBZ" "$work/TAX.imported"
  cp "$work/TAX.start" "$db/TAX.DBZ"
  (cd "$db" && measure sqlite3 -bail TAX.DBZ ".read $work/peer.sql") >>"$work/peer"
done
printf 'import %s %s %s %s\n' "$(cut -d' ' -f1 "$work/ours" | median)" \
  "$(cut -d' ' -f2 "$work/ours" | median)" "$(cut -d' ' -f1 "$work/peer" | median)" \
  "$(cut -d' ' -f2 "$work/peer" | median)"

# The tax file's size before and after, in kilobytes, for whether the boundary belongs in a file
# of its own.
printf 'size %s %s\n' "$(du -k "$work/TAX.start" | cut -f1)" "$(du -k "$work/TAX.imported" | cut -f1)"

# 10,000 ZIP+4 codes of the imported boundary, and the peer's answer of each from the same file:
# the range that covers it, else the 5-digit record, and the zip code's rate.
cp "$work/TAX.imported" "$db/TAX.DBZ"
awk -v seed=7 'BEGIN { srand(seed) } { zip[NR] = $1 } END {
  for (i = 0; i < 10000; i++) printf "%s-%04d\n", zip[int(rand() * NR) + 1], int(rand() * 10000)
}' "$work/zips" >"$work/plus4.txt"
cat >"$work/lookup.sql" <<SQL
CREATE TEMP TABLE wanted (code TEXT);
.import $work/plus4.txt wanted
SELECT w.code, t.TaxNum,
  (SELECT state_tax || '|' || county || '|' || place || '|' || specials FROM TAXboundary
    WHERE kind = '4' AND low <= replace(w.code, '-', '') AND low >= substr(w.code, 1, 5)
      AND high >= replace(w.code, '-', '') ORDER BY low DESC LIMIT 1),
  (SELECT state_tax || '|' || county || '|' || place || '|' || specials FROM TAXboundary
    WHERE kind = 'Z' AND low <= substr(w.code, 1, 5) || '0000'
      AND high >= substr(w.code, 1, 5) || '9999' ORDER BY low DESC LIMIT 1)
FROM wanted AS w LEFT JOIN TAXinfo AS t ON t.ZipCode = substr(w.code, 1, 5);
SQL
: >"$work/lookup.ours"
: >"$work/lookup.peer"
for i in 1 2 3; do
  (cd "$db" && measure "$build/kavrate" --format csv lookup <"$work/plus4.txt") >>"$work/lookup.ours"
  (cd "$db" && measure sqlite3 -bail -csv TAX.DBZ ".read $work/lookup.sql") >>"$work/lookup.peer"
done
printf 'lookup %s %s %s %s\n' "$(cut -d' ' -f1 "$work/lookup.ours" | median)" \
  "$(cut -d' ' -f2 "$work/lookup.ours" | median)" "$(cut -d' ' -f1 "$work/lookup.peer" | median)" \
  "$(cut -d' ' -f2 "$work/lookup.peer" | median)"
