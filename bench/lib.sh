# What the benchmark scripts share; sourced by sh and bash scripts alike, so plain sh.

# Stops the benchmark naming the first tool (a path or a command) that is not there.
require_tools() {
  for tool in "$@"; do
    [ -e "$tool" ] || command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
  done
}

# The middle of the numbers on standard input, one a line (of an even count, the lower middle).
median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# The source lines of the set in DIR for the sqlite3 shell's peer of kavgen
# (bench/kavgen_peer.sql): DIR/all.txt, the lines of ZCT1.DAT to ZCT8.DAT without their
# end-of-file mark.
#   write_import_peer DIR
write_import_peer() {
  cat "$1"/ZCT[1-8].DAT | tr -d '\032' >"$1/all.txt"
}

# KAV.DBZ and TAX.DBZ made in DIR from the source set there (ZCT1.DAT to ZCT8.DAT), every zip
# code given a rate of 5 by one kavrate import (a journal batch); WORK/zips holds each zip code
# with the state of its first line ("zip|state"), WORK/start.csv the import's table.
#   make_rated_files BUILD_DIR DIR WORK
make_rated_files() {
  (cd "$2" && printf 'YES\r\n' | "$1/kavgen" >/dev/null)
  : >"$2/TAX.DBZ"
  (cd "$2" && printf '2\n\nQ\n' | "$1/kavutil" >/dev/null)
  cat "$2"/ZCT[1-8].DAT | tr -d '\r\032' | awk -F'|' '!seen[$1]++ { print $1 "|" $2 }' >"$3/zips"
  {
    echo "zip,state,city,county,rate"
    awk -F'|' '{ print $1 "," $2 ",,,5" }' "$3/zips"
  } >"$3/start.csv"
  (cd "$2" && "$1/kavrate" import --accept-review "$3/start.csv" >/dev/null)
}

# WORK/trivial, the trivial C++ program the start-ups are measured against: it asks for a reply,
# reads it and writes it back, as kavutil's menu does before it quits.
#   make_trivial_program WORK
make_trivial_program() {
  cat >"$1/trivial.cc" <<'CC'
#include <iostream>
#include <string>
int main() {
  std::string reply;
  std::cout << "Your choice: " << std::flush;
  std::getline(std::cin, reply);
  std::cout << reply << '\n';
}
CC
  g++ -O2 -o "$1/trivial" "$1/trivial.cc"
}
