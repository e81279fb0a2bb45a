#!/usr/bin/env bash
# The whole-state pass against the sqlite3 shell doing the same durable work, in PAIRS pairs run
# one right after the other (default 7): kavutil < replies raising every rate of CA by 0.5, and
# bench/pass_peer.sql (one UPDATE and the journal's same batch, rows and each zip code's newest
# row, one transaction, by the same index keys with the kavtext extension), each from the same
# copy of TAX.DBZ; on the demo's files (the sample, 2,451 zip codes of CA) and on the
# one-million-line set of bench/make_zct_set.sh with a rate for every zip code. Checks that both
# sides leave the same rates, journal rows and newest rows. Prints Markdown rows: the medians of each side's wall time and peak
# memory and the median of the pairs' ratios (ours / peer).
#   bench/pass_pairs.sh BUILD_DIR [PAIRS]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
build=$(cd "$1" && pwd)
pairs=${2:-7}
extension=$build/tools/sqlite_extension/kavtext
require_tools "$build/kavgen" "$build/kavutil" "$build/kavrate" "$extension.so" /usr/bin/time sqlite3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Preparing the files ..." >&2
mkdir "$work/sample" "$work/million"
"$here/make_demo.sh" "$build" "$work/sample"
"$here/make_zct_set.sh" "$root/data/zct-sample" "$work/million" 1000000
(cd "$work/million" && printf 'YES\r\n' | "$build/kavgen" >/dev/null)
: >"$work/million/TAX.DBZ"
(cd "$work/million" && printf '2\n\nQ\n' | "$build/kavutil" >/dev/null)
{
  echo "zip,state,city,county,rate"
  cat "$work/million"/ZCT[1-8].DAT | tr -d '\r\032' | awk -F'|' '!seen[$1]++ { print $1 "," $2 ",,,5" }'
} >"$work/million/start.csv"
(cd "$work/million" && "$build/kavrate" import --accept-review start.csv >/dev/null)
for set in sample million; do cp "$work/$set/TAX.DBZ" "$work/$set.start"; done
printf '1\n1\nCA\nY\n+0.5\nY\nY\nQ\nQ\n' >"$work/change.txt"

# Appends "WALL PEAK_KB" of the command, run in the set's folder on TAX.DBZ as it started, to
# the file named second; keeps what it left of the journal and the rates in $work/SET.SIDE.
measure() {
  local set=$1 side=$2
  shift 2
  cp "$work/$set.start" "$work/$set/TAX.DBZ"
  local start=$EPOCHREALTIME
  (cd "$work/$set" && /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>&1)
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v kb="$(tail -n 1 "$work/time")" \
    'BEGIN { printf "%.4f %d\n", e - s, kb }' >>"$work/$set.$side"
  sqlite3 "$work/$set/TAX.DBZ" "SELECT zip, old_rate, new_rate, previous FROM TAXchange
    WHERE batch = (SELECT max(id) FROM TAXbatch) ORDER BY zip;
    SELECT zip, batch FROM TAXlatest ORDER BY zip;
    SELECT ZipCode, TaxNum FROM TAXinfo ORDER BY rowid" >"$work/$set.$side.left"
}

for ((i = 1; i <= pairs; i++)); do
  echo "pair $i of $pairs ..." >&2
  for set in sample million; do
    measure "$set" ours "$build/kavutil" <"$work/change.txt"
    measure "$set" peer sqlite3 -bail -cmd ".load $extension" \
      -cmd ".parameter set @state \"'CA'\"" -cmd ".parameter set @move \"'+0.5'\"" \
      TAX.DBZ ".read $here/pass_peer.sql"
    cmp -s "$work/$set.ours.left" "$work/$set.peer.left" ||
      { echo "the pass and its peer left other rates or journal rows ($set)" >&2; exit 1; }
  done
done

# One row: name, set, goal.
row() {
  paste -d' ' "$work/$2.ours" "$work/$2.peer" | awk '{ print $1 / $3 }' >"$work/ratios"
  printf '| %s | %s s | %s s | %.2f | %s | %s | %s |\n' "$1" \
    "$(cut -d' ' -f1 "$work/$2.ours" | median)" "$(cut -d' ' -f1 "$work/$2.peer" | median)" \
    "$(median <"$work/ratios")" "$3" \
    "$(cut -d' ' -f2 "$work/$2.ours" | median)" "$(cut -d' ' -f2 "$work/$2.peer" | median)"
}
count() { sqlite3 "$work/$1/TAX.DBZ" 'SELECT count FROM TAXbatch ORDER BY id DESC LIMIT 1'; }
row "whole-state pass, sample CA ($(count sample) zip codes), kavutil / sqlite3 (bench/pass_peer.sql), wall" \
  sample "at or below 1.05"
row "whole-state pass, 1M set CA ($(count million) zip codes), kavutil / sqlite3 (bench/pass_peer.sql), wall" \
  million "at or below 1.05"
echo "(medians of $pairs pairs; load average $(cut -d' ' -f1-3 /proc/loadavg))"
