#!/usr/bin/env bash
# kavrate --format csv lookup of 10,000 zip codes on standard input, on a location table of one
# million records (bench/make_zct_set.sh) with a rate and a journal row for every zip code,
# against the sqlite3 shell doing the same work (bench/lookup_peer.sql: the same two files
# attached, each zip code's locations, its rate and its last change from the journal, the same
# rows and notes byte for byte), in PAIRS pairs run one right after the other (default 7).
# Prints a Markdown row: the medians of each side's CPU (user + system) and peak memory and the
# median of the pairs' CPU ratios (ours / peer).
#   bench/lookup_pairs.sh BUILD_DIR [PAIRS] [KAVRATE]
# BUILD_DIR holds kavgen, kavutil, kavrate and the kavtext extension (bench/run's build-bench/);
# KAVRATE is another kavrate to measure on the same files (an earlier build), by default
# BUILD_DIR's.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
build=$(cd "$1" && pwd)
pairs=${2:-7}
kavrate=$(realpath "${3:-$build/kavrate}")
extension=$build/tools/sqlite_extension/kavtext
require_tools "$build/kavgen" "$build/kavutil" "$kavrate" "$extension.so" /usr/bin/time sqlite3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/db

echo "Preparing the files ..." >&2
"$here/make_zct_set.sh" "$root/data/zct-sample" "$db" 1000000
make_rated_files "$build" "$db" "$work"
sqlite3 "$db/TAX.DBZ" "SELECT rtrim(ZipCode) FROM TAXinfo ORDER BY random() LIMIT 10000" \
  >"$db/wanted.txt"

# Appends "CPU PEAK_KB" of the command, run in the files' folder, to the file named first.
measure() {
  local into=$1
  shift
  (cd "$db" && /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" <"$db/wanted.txt" \
    >"$work/out" 2>"$work/err")
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$work/time" >>"$into"
}

for ((i = 1; i <= pairs; i++)); do
  echo "pair $i of $pairs ..." >&2
  measure "$work/ours" "$kavrate" --format csv lookup
  mv "$work/out" "$work/ours.csv"
  mv "$work/err" "$work/ours.notes"
  measure "$work/peer" sqlite3 -bail -cmd ".load $extension" TAX.DBZ ".read $here/lookup_peer.sql"
  cmp -s "$work/out" "$work/ours.csv" || { echo "the rows differ" >&2; exit 1; }
  cmp -s "$db/notes.txt" "$work/ours.notes" || { echo "the notes differ" >&2; exit 1; }
done

paste -d' ' "$work/ours" "$work/peer" | awk '{ print $1 / $3 }' >"$work/ratios"
printf '| kavrate lookup of 10,000 zip codes of one million records (stdin) / sqlite3 (bench/lookup_peer.sql), CPU | %s s | %s s | %.2f | at or below 0.7; peak at or below 2 times | %s | %s |\n' \
  "$(cut -d' ' -f1 "$work/ours" | median)" "$(cut -d' ' -f1 "$work/peer" | median)" \
  "$(median <"$work/ratios")" "$(cut -d' ' -f2 "$work/ours" | median)" \
  "$(cut -d' ' -f2 "$work/peer" | median)"
echo "(medians of $pairs pairs; $(wc -l <"$work/ours.csv" | awk '{ print $1 - 1 }') rows; load average $(cut -d' ' -f1-3 /proc/loadavg))"
