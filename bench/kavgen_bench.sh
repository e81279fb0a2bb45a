#!/bin/sh
# kavgen against the sqlite3 shell on the same source lines: kavgen on redirected input with
# its output to /dev/null, and sqlite3 with the kavtext extension doing bench/kavgen_peer.sql
# (.import of the lines plus the same five indexes on the same keys, one transaction). Run on the sample and on one million lines; prints
# the wall-clock seconds, the ratio kavgen / sqlite3 and the peak memory of each.
#   bench/kavgen_bench.sh BUILD_DIR [LINES]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
kavgen=$(cd "$1" && pwd)/kavgen
extension=$(cd "$1" && pwd)/tools/sqlite_extension/kavtext
million=${2:-1000000}
sample=$here/../data/zct-sample
require_tools "$kavgen" /usr/bin/time sqlite3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds and peak resident kilobytes of a command, as "SECONDS KB".
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}

run_kavgen() {
  (cd "$1" && rm -f KAV.DBZ && printf 'YES\r\n' | measure "$kavgen")
}

run_sqlite() {
  write_import_peer "$1"
  rm -f "$1/peer.db"
  (cd "$1" && measure sqlite3 -bail -cmd ".load $extension" peer.db ".read $here/kavgen_peer.sql")
}

compare() {
  name=$1 dir=$2
  set -- $(run_kavgen "$dir")
  k_sec=$1 k_kb=$2
  set -- $(run_sqlite "$dir")
  s_sec=$1 s_kb=$2
  awk -v n="$name" -v ks="$k_sec" -v kk="$k_kb" -v ss="$s_sec" -v sk="$s_kb" 'BEGIN {
    printf "%-14s kavgen %7.2f s %7d KB   sqlite3 %7.2f s %7d KB   ratio %.2f\n",
           n, ks, kk, ss, sk, (ss > 0 ? ks / ss : 0) }'
}

mkdir "$work/sample"
cp "$sample"/ZCT[1-8].DAT "$work/sample/"
compare "sample" "$work/sample"

"$here/make_zct_set.sh" "$sample" "$work/million" "$million"
compare "$million lines" "$work/million"
