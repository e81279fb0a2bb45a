#!/usr/bin/env bash
# Whole processes side by side with their peers, in pairs run one right after the other, and the
# medians of each side and of the pair ratios (ours / peer, below 1 is faster):
#   kavgen (sample and LINES lines) against the sqlite3 shell with the kavtext extension doing
#     bench/kavgen_peer.sql (.import + the same five indexes on the same keys, the same page
#     size), wall and CPU;
#   kavgen on an 80 x 25 terminal against the same run redirected (both under script(1));
#   kavutil from start to quit, and kavrate --version, against a trivial C++ program that reads
#     a reply.
# (The whole-state pass against its peer is bench/pass_pairs.sh.)
# Prints a Markdown table with the peak memory (largest resident set) of each side.
#   bench/side_by_side.sh BUILD_DIR [PAIRS] [LINES]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
build=$(cd "$1" && pwd)
pairs=${2:-7}
lines=${3:-1000000}
sqlite3=$(command -v sqlite3)
extension=$build/tools/sqlite_extension/kavtext
require_tools "$build/kavgen" "$build/kavutil" "$extension.so" /usr/bin/time script

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command (in the current folder, output discarded); appends "WALL CPU PEAK_KB" to the
# file named first. Wall seconds from the shell's clock, CPU (user + system) and peak memory
# from /usr/bin/time, which counts the children too.
measure() {
  local into=$1
  shift
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; exit 1; }
  local end=$EPOCHREALTIME
  read -r user system kb <"$work/time"
  awk -v s="$start" -v e="$end" -v u="$user" -v y="$system" -v kb="$kb" \
    'BEGIN { printf "%.4f %.2f %d\n", e - s, u + y, kb }' >>"$into"
}

# One row from the two files of measurements: name, field (1 wall, 2 CPU), unit, goal.
rows=$work/rows
row() {
  local name=$1 ours=$2 peer=$3 field=$4 unit=$5 goal=$6
  paste -d' ' "$ours" "$peer" | awk -v f="$field" -v n="$name" -v u="$unit" -v g="$goal" '
    function median(a, k,   i, j, t) {
      for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) {
        t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
    }
    { o[NR] = $f; p[NR] = $(f + 3); r[NR] = ($(f + 3) > 0) ? $f / $(f + 3) : 0
      om[NR] = $3; pm[NR] = $6 }
    END {
      printf "| %s | %.3f %s | %.3f %s | %.2f | %s | %d | %d |\n", n, median(o, NR), u,
             median(p, NR), u, median(r, NR), g, median(om, NR), median(pm, NR)
    }' >>"$rows"
}

echo "Preparing the files ..." >&2
mkdir "$work/sample"
cp "$root"/data/zct-sample/ZCT[1-8].DAT "$work/sample/"
"$here/make_zct_set.sh" "$root/data/zct-sample" "$work/million" "$lines"
for dir in sample million; do write_import_peer "$work/$dir"; done
printf 'YES\r\n' >"$work/yes"

# The demo's files: KAV.DBZ by kavgen, TAX.DBZ by kavutil (its indexes, then every state's rate).
demo=$work/demo
mkdir "$demo"
"$root/bench/make_demo.sh" "$build" "$demo"
printf 'Q\n' >"$work/quit.txt"

make_trivial_program "$work"

for ((i = 1; i <= pairs; i++)); do
  echo "pair $i of $pairs ..." >&2
  for dir in sample million; do
    (cd "$work/$dir" && rm -f KAV.DBZ && measure "$work/$dir.kavgen" "$build/kavgen" <"$work/yes")
    (cd "$work/$dir" && rm -f peer.db && measure "$work/$dir.sqlite3" "$sqlite3" -bail \
      -cmd ".load $extension" peer.db ".read $here/kavgen_peer.sql")
  done
  (cd "$work/sample" && rm -f KAV.DBZ && measure "$work/terminal" script -qec \
    "stty rows 25 cols 80; '$build/kavgen' <'$work/yes'" /dev/null)
  (cd "$work/sample" && rm -f KAV.DBZ && measure "$work/redirected" script -qec \
    "stty rows 25 cols 80; '$build/kavgen' <'$work/yes' >/dev/null" /dev/null)
  (cd "$demo" && measure "$work/start" "$build/kavutil" <"$work/quit.txt")
  measure "$work/trivial.time" "$work/trivial" <"$work/quit.txt"
  measure "$work/version" "$build/kavrate" --version
  measure "$work/trivial.version" "$work/trivial" <"$work/quit.txt"
done

million=$(printf "%'d" "$lines")
row "kavgen, sample (42,986 lines) / sqlite3 + kavtext (bench/kavgen_peer.sql), wall" \
  "$work/sample.kavgen" "$work/sample.sqlite3" 1 s "at or below 0.75"
row "the same, CPU" "$work/sample.kavgen" "$work/sample.sqlite3" 2 s "at or below 0.75"
row "kavgen, $million lines / the same, wall" \
  "$work/million.kavgen" "$work/million.sqlite3" 1 s "at or below 0.75"
row "the same, CPU" "$work/million.kavgen" "$work/million.sqlite3" 2 s "at or below 0.75"
row "kavgen on an 80 x 25 terminal / the same run redirected (sample)" \
  "$work/terminal" "$work/redirected" 1 s "at or below 1.05"
row "kavutil start to quit / a trivial C++ program" "$work/start" "$work/trivial.time" 1 s \
  "at or below 1.2"
row "kavrate --version / a trivial C++ program" "$work/version" "$work/trivial.version" 1 s \
  "at or below 1.2"

echo
echo "Medians of $pairs pairs on: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores,"\
  "$(free -g | awk '/^Mem:/ { print $2 }') GiB; load average $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| work | ours | peer | ratio (median of pairs) | goal | peak KB ours | peak KB peer |"
echo "|---|---:|---:|---:|---|---:|---:|"
cat "$rows"
