#!/usr/bin/env bash
# The rate tables in and out on a location table of one million records (bench/make_zct_set.sh)
# with a rate for every zip code, against the sqlite3 shell doing the same work, in PAIRS pairs
# run one right after the other (default 7):
#   kavrate import of a vendor ZIP5 table of ROWS rows (default 91,096) against
#     bench/import_peer.sql (the same state check, journal rows, writes and kept parts, one
#     transaction);
#   kavrate export --format woocommerce of the result against bench/export_peer.sql (the same
#     bytes).
# Prints Markdown rows: the medians of each side's CPU (user + system) and peak memory and the
# median of the pairs' CPU ratios (ours / peer).
#   bench/interchange_pairs.sh BUILD_DIR [PAIRS] [ROWS]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
build=$(cd "$1" && pwd)
pairs=${2:-7}
rows=${3:-91096}
extension=$build/tools/sqlite_extension/kavtext
require_tools "$build/kavgen" "$build/kavutil" "$build/kavrate" "$extension.so" /usr/bin/time sqlite3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/db

echo "Preparing the files ..." >&2
"$here/make_zct_set.sh" "$root/data/zct-sample" "$db" 1000000
make_rated_files "$build" "$db" "$work"
cp "$db/TAX.DBZ" "$work/TAX.start"
# The first ROWS zip codes with their first state, each with a new rate within the review's move.
head -n "$rows" "$work/zips" | awk -F'|' '
  BEGIN { print "State,ZipCode,TaxRegionName,EstimatedCombinedRate,StateRate," \
                "EstimatedCountyRate,EstimatedCityRate,EstimatedSpecialRate,RiskLevel" }
  { printf "%s,%s,\"REGION %d\",%.6f,0.05,0.01,0,0,1\n", $2, $1, NR % 97, 0.05 + (NR % 200) / 10000 }
' >"$db/vendor.csv"

# Appends "CPU PEAK_KB" of the command (run in the files' folder on TAX.DBZ as START left it)
# to the file named second.
measure() {
  local start=$1 into=$2
  shift 2
  cp "$start" "$db/TAX.DBZ"
  (cd "$db" && /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err")
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$work/time" >>"$into"
}

# The export starts from the files as the import left them.
cp "$work/TAX.start" "$db/TAX.DBZ"
(cd "$db" && "$build/kavrate" import --accept-review vendor.csv >/dev/null)
cp "$db/TAX.DBZ" "$work/TAX.imported"

for ((i = 1; i <= pairs; i++)); do
  echo "pair $i of $pairs ..." >&2
  measure "$work/TAX.start" "$work/import.ours" "$build/kavrate" import --accept-review vendor.csv
  measure "$work/TAX.start" "$work/import.peer" sqlite3 -bail -cmd ".load $extension" TAX.DBZ \
    ".read $here/import_peer.sql"
  measure "$work/TAX.imported" "$work/export.ours" "$build/kavrate" export --format woocommerce
  cp "$work/out" "$work/export.ours.csv"
  measure "$work/TAX.imported" "$work/export.peer" sqlite3 -bail -cmd ".load $extension" TAX.DBZ \
    ".read $here/export_peer.sql"
  cmp -s "$work/out" "$work/export.ours.csv" || { echo "the exports differ" >&2; exit 1; }
done

# One row: name, the two files of measurements, goal.
row() {
  paste -d' ' "$2" "$3" | awk '{ print $1 / $3 }' >"$work/ratios"
  printf '| %s | %s s | %s s | %.2f | %s | %s | %s |\n' "$1" "$(cut -d' ' -f1 "$2" | median)" \
    "$(cut -d' ' -f1 "$3" | median)" "$(median <"$work/ratios")" "$4" \
    "$(cut -d' ' -f2 "$2" | median)" "$(cut -d' ' -f2 "$3" | median)"
}
grouped=$(echo "$rows" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta')
row "kavrate import, vendor ZIP5 of $grouped rows / sqlite3 (bench/import_peer.sql), CPU" \
  "$work/import.ours" "$work/import.peer" "at or below 1.1; peak at or below 2 times"
row "kavrate export --format woocommerce, $(wc -l <"$work/out" | awk '{ print $1 - 1 }') rows / sqlite3 (bench/export_peer.sql), CPU" \
  "$work/export.ours" "$work/export.peer" "at or below 0.8; peak at or below 2 times"
echo "(medians of $pairs pairs; load average $(cut -d' ' -f1-3 /proc/loadavg))"
