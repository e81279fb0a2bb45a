#!/usr/bin/env bash
# kavrate import of a vendor ZIP5 table of ROWS rows (default 91,096) on a location table of
# one million records (bench/make_zct_set.sh) with a rate for every zip code, against the
# sqlite3 shell doing the same durable work (bench/import_peer.sql), in PAIRS pairs run one
# right after the other (default 7). Prints the medians of each side's CPU (user + system) and
# peak memory and the median of the pairs' CPU ratios (ours / peer).
#   bench/import_pairs.sh BUILD_DIR [PAIRS] [ROWS]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
build=$(cd "$1" && pwd)
pairs=${2:-7}
rows=${3:-91096}
extension=$build/tools/sqlite_extension/kavtext
for tool in "$build/kavgen" "$build/kavutil" "$build/kavrate" "$extension.so" /usr/bin/time sqlite3; do
  [[ -e $tool ]] || command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/db

echo "Preparing the files ..." >&2
"$here/make_zct_set.sh" "$root/data/zct-sample" "$db" 1000000
(cd "$db" && printf 'YES\r\n' | "$build/kavgen" >/dev/null)
: >"$db/TAX.DBZ"
(cd "$db" && printf '2\n\nQ\n' | "$build/kavutil" >/dev/null)
cat "$db"/ZCT[1-8].DAT | tr -d '\r\032' | awk -F'|' '!seen[$1]++ { print $1 "|" $2 }' >"$work/zips"
{
  echo "zip,state,city,county,rate"
  awk -F'|' '{ print $1 "," $2 ",,,5" }' "$work/zips"
} >"$work/start.csv"
(cd "$db" && "$build/kavrate" import --accept-review "$work/start.csv" >/dev/null)
cp "$db/TAX.DBZ" "$work/TAX.start"
# The first ROWS zip codes with their first state, each with a new rate within the review's move.
head -n "$rows" "$work/zips" | awk -F'|' '
  BEGIN { print "State,ZipCode,TaxRegionName,EstimatedCombinedRate,StateRate," \
                "EstimatedCountyRate,EstimatedCityRate,EstimatedSpecialRate,RiskLevel" }
  { printf "%s,%s,\"REGION %d\",%.6f,0.05,0.01,0,0,1\n", $2, $1, NR % 97, 0.05 + (NR % 200) / 10000 }
' >"$db/vendor.csv"

# Appends "CPU PEAK_KB" of the command (run in the files' folder) to the file named first.
measure() {
  local into=$1
  shift
  cp "$work/TAX.start" "$db/TAX.DBZ"
  (cd "$db" && /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >/dev/null)
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$work/time" >>"$into"
}

for ((i = 1; i <= pairs; i++)); do
  echo "pair $i of $pairs ..." >&2
  measure "$work/ours" "$build/kavrate" import --accept-review vendor.csv
  measure "$work/peer" sqlite3 -bail -cmd ".load $extension" TAX.DBZ ".read $here/import_peer.sql"
done
paste -d' ' "$work/ours" "$work/peer" | awk '{ print $1 / $3 }' >"$work/ratios"
printf '| kavrate import, vendor ZIP5 of %s rows / sqlite3 (bench/import_peer.sql), CPU | %s s | %s s | %.2f | at or below 1.1 | %s | %s |\n' \
  "$(printf "%'d" "$rows")" "$(cut -d' ' -f1 "$work/ours" | median)" \
  "$(cut -d' ' -f1 "$work/peer" | median)" "$(median <"$work/ratios")" \
  "$(cut -d' ' -f2 "$work/ours" | median)" "$(cut -d' ' -f2 "$work/peer" | median)"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
