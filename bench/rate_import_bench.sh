#!/bin/sh
# kavrate import of a generated vendor ZIP5 table against the sqlite3 shell on the same file:
# kavrate import (the plan, the checks, the writes and their journal batch) on the sample's
# databases with a rate for every zip code, and sqlite3 doing .import of the file into a plain
# table plus one UPDATE of TAXinfo joining it, with the kavtext extension for TAXinfo's
# indexes. Run on 100,000 and on one million rows, each zip code of the sample in turn with its
# new rate; prints the median wall-clock seconds of five runs, the ratio kavrate / sqlite3 and
# the peak memory of each, so that memory can be seen not to grow with the rows.
#   bench/rate_import_bench.sh BUILD_DIR [ROWS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(cd "$1" && pwd)
million=${2:-1000000}
sample=$here/../data/zct-sample
require_tools "$build/kavrate" "$build/kavgen" "$build/kavutil" /usr/bin/time sqlite3
extension=$build/tools/sqlite_extension/kavtext

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds and peak resident kilobytes of a command, as "SECONDS KB".
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}

median() { sort -n | sed -n 3p; }

# The databases: the sample's locations, and a tax table with every zip code at 5 percent.
db=$work/db
mkdir "$db"
cp "$sample"/ZCT[1-8].DAT "$db/"
make_rated_files "$build" "$db" "$work"
cp "$db/TAX.DBZ" "$work/TAX.start"

# A vendor table of ROWS rows: the zip codes in turn, each with the same new rate every time.
table() {
  awk -F'|' -v rows="$1" '{ zip[NR] = $1; state[NR] = $2 } END {
    print "State,ZipCode,TaxRegionName,EstimatedCombinedRate,StateRate,EstimatedCountyRate," \
          "EstimatedCityRate,EstimatedSpecialRate,RiskLevel"
    for (i = 0; i < rows; i++) {
      n = i % NR + 1
      printf "%s,%s,\"REGION %d\",%.6f,0.05,0.01,0,0,1\n", state[n], zip[n], n % 97,
             0.03 + (n % 900) / 10000
    }
  }' "$work/zips"
}

run_kavrate() {
  cp "$work/TAX.start" "$db/TAX.DBZ"
  (cd "$db" && measure "$build/kavrate" import --accept-review "$1")
}

run_sqlite() {
  cp "$work/TAX.start" "$db/TAX.DBZ"
  cat >"$work/peer.sql" <<SQL
.import --csv $1 vendor
BEGIN;
UPDATE TAXinfo SET TaxNum = printf('%.4f', vendor.EstimatedCombinedRate * 100)
  FROM vendor WHERE vendor.ZipCode = TAXinfo.ZipCode;
COMMIT;
SQL
  (cd "$db" && measure sqlite3 -bail -cmd ".load $extension" TAX.DBZ ".read $work/peer.sql")
}

compare() {
  name=$1 file=$2
  : >"$work/ours"
  : >"$work/peer"
  for i in 1 2 3 4 5; do
    run_kavrate "$file" >>"$work/ours"
    run_sqlite "$file" >>"$work/peer"
  done
  k_sec=$(cut -d' ' -f1 "$work/ours" | median)
  k_kb=$(cut -d' ' -f2 "$work/ours" | median)
  s_sec=$(cut -d' ' -f1 "$work/peer" | median)
  s_kb=$(cut -d' ' -f2 "$work/peer" | median)
  awk -v n="$name" -v ks="$k_sec" -v kk="$k_kb" -v ss="$s_sec" -v sk="$s_kb" 'BEGIN {
    printf "%-14s kavrate %7.2f s %7d KB   sqlite3 %7.2f s %7d KB   ratio %.2f\n",
           n, ks, kk, ss, sk, (ss > 0 ? ks / ss : 0) }'
}

table 100000 >"$work/small.csv"
table "$million" >"$work/large.csv"
compare "100,000 rows" "$work/small.csv"
compare "$(echo "$million" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta') rows" "$work/large.csv"
