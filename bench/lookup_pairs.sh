#!/usr/bin/env bash
# kavrate lookup of 10,000 zip codes on standard input against the sqlite3 shell answering the
# same zip codes from one joined table, in pairs run one right after the other (as bench/run's
# lookup row, which takes unpaired medians); prints the median of each side and of the pair
# ratios, wall time by the shell's clock.
#   bench/lookup_pairs.sh BUILD_DIR [PAIRS] [KAVRATE]
# BUILD_DIR holds kavgen, kavutil, kavrate and the kavtext extension (bench/run's build-bench/);
# KAVRATE is another kavrate to measure on the same files (an earlier build), by default
# BUILD_DIR's.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
pairs=${2:-9}
kavrate=${3:-$build/kavrate}
sqlite3=$(command -v sqlite3)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=$work/demo
mkdir "$demo"

"$root/bench/make_demo.sh" "$build" "$demo"

"$sqlite3" "$demo/TAX.DBZ" "SELECT ZipCode FROM TAXinfo ORDER BY random() LIMIT 10000" \
  >"$work/zips.txt"
"$sqlite3" -bail -cmd ".load $build/tools/sqlite_extension/kavtext" "$work/joined.db" \
  "ATTACH '$demo/KAV.DBZ' AS kav; ATTACH '$demo/TAX.DBZ' AS tax;
   CREATE TABLE joined AS SELECT k.ZipCode AS zip, k.State, k.City, k.County, t.TaxNum
     FROM kav.KAVinfo AS k LEFT JOIN tax.TAXinfo AS t ON t.ZipCode = k.ZipCode;
   CREATE INDEX joined_zip ON joined (zip);"
cat >"$work/lookup.sql" <<SQL
CREATE TEMP TABLE wanted (zip TEXT);
.import $work/zips.txt wanted
SELECT w.zip, j.State, j.City, j.County, j.TaxNum FROM wanted AS w LEFT JOIN joined AS j ON j.zip = w.zip;
SQL

for _ in $(seq "$pairs"); do
  start=$EPOCHREALTIME
  (cd "$demo" && "$kavrate" --format csv lookup <"$work/zips.txt" >"$work/out" 2>&1)
  middle=$EPOCHREALTIME
  "$sqlite3" -bail -csv "$work/joined.db" ".read $work/lookup.sql" >"$work/out"
  end=$EPOCHREALTIME
  awk -v s="$start" -v m="$middle" -v e="$end" \
    'BEGIN { printf "%.4f %.4f %.3f\n", m - s, e - m, (m - s) / (e - m) }' >>"$work/pairs"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "kavrate lookup $(cut -d' ' -f1 "$work/pairs" | median) s, sqlite3 $(cut -d' ' -f2 \
  "$work/pairs" | median) s, ratio $(cut -d' ' -f3 "$work/pairs" | median) ($pairs pairs)"
