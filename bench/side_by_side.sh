#!/usr/bin/env bash
# Whole processes side by side with their peers, in pairs run one right after the other, and the
# medians of each side and of the pair ratios (ours / peer, below 1 is faster):
#   kavgen (sample and LINES lines) against the sqlite3 shell's .import + the same five
#     CREATE INDEX, wall and CPU;
#   kavgen on an 80 x 25 terminal against the same run redirected (both under script(1));
#   a whole-state change (PA, +0.5) by kavutil < replies against one SQL UPDATE on plain tables
#     with the same indexes, and against the sqlite3 shell with the kavtext extension on the very
#     same files, its plan checked to search by the indexes;
#   kavutil from start to quit against a trivial C++ program that reads a reply.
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
for tool in "$build/kavgen" "$build/kavutil" "$extension.so" /usr/bin/time script; do
  [[ -e $tool ]] || command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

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
cp "$demo/KAV.DBZ" "$work/KAV.start"
cp "$demo/TAX.DBZ" "$work/TAX.start"
printf '1\n1\nPA\nY\n+0.5\nY\nY\nQ\nQ\n' >"$work/change.txt"
printf 'Q\n' >"$work/quit.txt"

# The same rows in plain tables with the same indexes in the built-in order.
"$sqlite3" -bail -cmd ".load $extension" "$demo/KAV.DBZ" >/dev/null <<SQL
ATTACH '$work/plain-kav.db' AS pk;
ATTACH '$work/plain-tax.db' AS pt;
ATTACH '$demo/TAX.DBZ' AS tax;
CREATE TABLE pk.KAVinfo(ZipCode CHAR(10), State CHAR(2), Area CHAR(25), City CHAR(25), County CHAR(25));
INSERT INTO pk.KAVinfo SELECT ZipCode, State, Area, City, County FROM main.KAVInfo;
CREATE INDEX pk.ZIP ON KAVinfo(ZipCode);
CREATE INDEX pk.STATE ON KAVinfo(State, City);
CREATE INDEX pk.StateCity ON KAVinfo(State, City);
CREATE INDEX pk.City ON KAVinfo(City, ZipCode);
CREATE INDEX pk.County ON KAVinfo(County, State);
CREATE TABLE pt.TAXinfo(ZipCode CHAR(10), TaxNum CHAR(10), Notes CHAR(100), Hold1 CHAR(10), Hold2 CHAR(10));
INSERT INTO pt.TAXinfo SELECT ZipCode, TaxNum, Notes, Hold1, Hold2 FROM tax.TAXinfo;
CREATE INDEX pt.ZipCode ON TAXinfo(ZipCode);
CREATE INDEX pt.TaxNum ON TAXinfo(TaxNum);
SQL
cat >"$work/plain.sql" <<SQL
ATTACH 'plain-kav.db' AS kav;
BEGIN;
UPDATE TAXinfo SET TaxNum = printf('%.4f', TaxNum + 0.5)
  WHERE ZipCode IN (SELECT ZipCode FROM kav.KAVinfo WHERE State = 'PA');
COMMIT;
SQL
# On the files as the programs keep them, in their text order; the key form where the indexes
# have it (kavkey), the collated columns otherwise.
if "$sqlite3" -cmd ".load $extension" "$demo/KAV.DBZ" '.schema' | grep -qi 'kavkey('; then
  condition="kavkey(ZipCode) IN (SELECT kavkey(ZipCode) FROM kav.KAVinfo
    WHERE kavkey(State, City) >= kavkey('PA') AND kavkey(State, City) <
      substr(kavkey('PA'), 1, length(kavkey('PA')) - 1) || char(3))"
else
  condition="ZipCode COLLATE KAVTEXT IN (SELECT ZipCode FROM kav.KAVinfo
    WHERE State = 'PA' COLLATE KAVTEXT)"
fi
update="UPDATE TAXinfo SET TaxNum = printf('%.4f', TaxNum + 0.5) WHERE $condition"
printf "ATTACH 'KAV.DBZ' AS kav;\nBEGIN;\n%s;\nCOMMIT;\n" "$update" >"$work/kavtext.sql"
plan=$(cd "$demo" && "$sqlite3" -cmd ".load $extension" TAX.DBZ \
  "ATTACH 'KAV.DBZ' AS kav" "EXPLAIN QUERY PLAN $update")
if grep -q 'SCAN' <<<"$plan"; then
  echo "the kavtext peer does not search by the indexes:" >&2
  echo "$plan" >&2
  exit 1
fi
echo "kavtext peer's plan:" >&2
echo "$plan" >&2

cat >"$work/trivial.cc" <<'CC'
#include <iostream>
#include <string>
int main() {
  std::string reply;
  std::cout << "Your choice: " << std::flush;
  std::getline(std::cin, reply);
  std::cout << reply << '\n';
}
CC
g++ -O2 -o "$work/trivial" "$work/trivial.cc"

for ((i = 1; i <= pairs; i++)); do
  echo "pair $i of $pairs ..." >&2
  for dir in sample million; do
    (cd "$work/$dir" && rm -f KAV.DBZ && measure "$work/$dir.kavgen" "$build/kavgen" <"$work/yes")
    (cd "$work/$dir" && rm -f peer.db &&
      measure "$work/$dir.sqlite3" "$sqlite3" -bail peer.db ".read peer.sql")
  done
  (cd "$work/sample" && rm -f KAV.DBZ && measure "$work/terminal" script -qec \
    "stty rows 25 cols 80; '$build/kavgen' <'$work/yes'" /dev/null)
  (cd "$work/sample" && rm -f KAV.DBZ && measure "$work/redirected" script -qec \
    "stty rows 25 cols 80; '$build/kavgen' <'$work/yes' >/dev/null" /dev/null)
  cp "$work/KAV.start" "$demo/KAV.DBZ"
  cp "$work/TAX.start" "$demo/TAX.DBZ"
  (cd "$demo" && measure "$work/pass" "$build/kavutil" <"$work/change.txt")
  cp "$work/TAX.start" "$demo/TAX.DBZ"
  (cd "$demo" && measure "$work/kavtext" "$sqlite3" -bail -cmd ".load $extension" TAX.DBZ \
    ".read $work/kavtext.sql")
  cp "$work/plain-tax.db" "$work/plain-run.db"
  (cd "$work" && measure "$work/plain" "$sqlite3" -bail plain-run.db ".read plain.sql")
  cp "$work/TAX.start" "$demo/TAX.DBZ"
  (cd "$demo" && measure "$work/start" "$build/kavutil" <"$work/quit.txt")
  measure "$work/trivial.time" "$work/trivial" <"$work/quit.txt"
done

million=$(printf "%'d" "$lines")
row "kavgen, sample (42,986 lines) / sqlite3 .import + 5 CREATE INDEX, wall" \
  "$work/sample.kavgen" "$work/sample.sqlite3" 1 s "at or below 0.8"
row "the same, CPU" "$work/sample.kavgen" "$work/sample.sqlite3" 2 s "-"
row "kavgen, $million lines / the same, wall" \
  "$work/million.kavgen" "$work/million.sqlite3" 1 s "at or below 0.8"
row "the same, CPU" "$work/million.kavgen" "$work/million.sqlite3" 2 s "at or below 1.2"
row "kavgen on an 80 x 25 terminal / the same run redirected (sample)" \
  "$work/terminal" "$work/redirected" 1 s "at or below 1.05"
row "whole-state pass, sample PA, kavutil < replies / one SQL UPDATE on plain tables" \
  "$work/pass" "$work/plain" 1 s "at or below 1.5"
row "the same / sqlite3 with the kavtext extension on the very same files" \
  "$work/pass" "$work/kavtext" 1 s "at or below 1.2"
row "kavutil start to quit / a trivial C++ program" "$work/start" "$work/trivial.time" 1 s \
  "at or below 1.5"

echo
echo "Medians of $pairs pairs on: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores,"\
  "$(free -g | awk '/^Mem:/ { print $2 }') GiB; load average $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| work | ours | peer | ratio (median of pairs) | goal | peak KB ours | peak KB peer |"
echo "|---|---:|---:|---:|---|---:|---:|"
cat "$rows"
