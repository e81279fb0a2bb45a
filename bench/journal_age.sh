#!/usr/bin/env bash
# The whole-state pass on an old journal against itself on an empty one: kavrate change of CA
# "+0.5" on the demo's files (the sample) and on the one-million-line set (bench/make_zct_set.sh),
# once with the journal emptied and once after BATCHES earlier whole-state batches of CA, the two
# run side by side in PAIRS pairs, each on a fresh synced copy; medians of the pairs. The old
# journal is written by bench/journal_age.sql in the layout the programs kept before the file's
# versions and brought up to date by one opening, untimed, so that a build of any version runs on
# the same rows.
#   bench/journal_age.sh BUILD_DIR [PAIRS] [BATCHES]
# Prints one line a set: SET ZIP_CODES EMPTY_SECONDS AGED_SECONDS AGED/EMPTY
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "$1" && pwd)
pairs=${2:-7}
batches=${3:-400}
. "$here/lib.sh"
sqlite3=$(command -v sqlite3) || { echo "sqlite3 is missing: run scripts/setup" >&2; exit 1; }
extension=${KAVTEXT:-$build/tools/sqlite_extension/kavtext}
[[ -e $extension.so ]] || { echo "missing: $extension.so" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sql() {
  "$sqlite3" -bail ${extension:+-cmd ".load $extension"} "$@" >/dev/null
}

# The set's TAX.DBZ with its journal emptied (TAX.empty) and with BATCHES batches (TAX.aged).
prepare() {
  local dir=$1
  local table
  for table in $("$sqlite3" "$dir/TAX.DBZ" "SELECT name FROM sqlite_schema WHERE name IN
      ('TAXbatch', 'TAXchange', 'TAXlatest')"); do
    sql "$dir/TAX.DBZ" "DELETE FROM $table"
  done
  sql "$dir/TAX.DBZ" "VACUUM"
  cp "$dir/TAX.DBZ" "$dir/TAX.empty"
  sed "s/@BATCHES@/$batches/" "$here/journal_age.sql" |
    (cd "$dir" && sql -cmd "ATTACH 'KAV.DBZ' AS kav" TAX.DBZ)
  (cd "$dir" && "$build/kavrate" history --limit 1 >/dev/null)
  cp "$dir/TAX.DBZ" "$dir/TAX.aged"
}

# Appends the seconds of one pass on a fresh copy of the set's START file to the file named
# third.
pass() {
  local dir=$1 start=$2 into=$3
  cp "$dir/TAX.$start" "$dir/TAX.DBZ"
  sync "$dir/TAX.DBZ"
  local begin=$EPOCHREALTIME
  (cd "$dir" && "$build/kavrate" change --yes --accept-review state CA +0.5 >/dev/null)
  local end=$EPOCHREALTIME
  awk -v s="$begin" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }' >>"$into"
}

echo "Preparing the files ..." >&2
mkdir "$work/sample"
"$here/make_demo.sh" "$build" "$work/sample"
million=$work/million
"$here/make_zct_set.sh" "$root/data/zct-sample" "$million" 1000000
(cd "$million" && printf 'YES\r\n' | "$build/kavgen" >/dev/null)
: >"$million/TAX.DBZ"
(cd "$million" && printf '2\n\nQ\n' | "$build/kavutil" >/dev/null)
{
  echo "zip,state,city,county,rate"
  cat "$million"/ZCT[1-8].DAT | tr -d '\r\032' | awk -F'|' '!seen[$1]++ { print $1 "," $2 ",,,5" }'
} >"$work/start.csv"
(cd "$million" && "$build/kavrate" import --accept-review "$work/start.csv" >/dev/null)

for set in sample million; do
  echo "$set: $batches batches of CA ..." >&2
  prepare "$work/$set"
  for ((i = 1; i <= pairs; i++)); do
    pass "$work/$set" empty "$work/$set.empty"
    pass "$work/$set" aged "$work/$set.aged"
  done
  zips=$("$sqlite3" "$work/$set/KAV.DBZ" "SELECT count(DISTINCT ZipCode) FROM KAVinfo WHERE State = 'CA'")
  empty=$(median <"$work/$set.empty")
  aged=$(median <"$work/$set.aged")
  awk -v set="$set" -v zips="$zips" -v e="$empty" -v a="$aged" \
    'BEGIN { printf "%s %s %s %s %.2f\n", set, zips, e, a, a / e }'
done
