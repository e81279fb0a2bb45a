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
. "$root/bench/lib.sh"
build=$(cd "$1" && pwd)
pairs=${2:-9}
kavrate=${3:-$build/kavrate}
sqlite3=$(command -v sqlite3)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo=$work/demo
mkdir "$demo"

"$root/bench/make_demo.sh" "$build" "$demo"

write_lookup_peer "$sqlite3" "$build" "$demo" "$work"

for _ in $(seq "$pairs"); do
  start=$EPOCHREALTIME
  (cd "$demo" && "$kavrate" --format csv lookup <"$work/zips.txt" >"$work/out" 2>&1)
  middle=$EPOCHREALTIME
  "$sqlite3" -bail -csv "$work/joined.db" ".read $work/lookup.sql" >"$work/out"
  end=$EPOCHREALTIME
  awk -v s="$start" -v m="$middle" -v e="$end" \
    'BEGIN { printf "%.4f %.4f %.3f\n", m - s, e - m, (m - s) / (e - m) }' >>"$work/pairs"
done
echo "kavrate lookup $(cut -d' ' -f1 "$work/pairs" | median) s, sqlite3 $(cut -d' ' -f2 \
  "$work/pairs" | median) s, ratio $(cut -d' ' -f3 "$work/pairs" | median) ($pairs pairs)"
