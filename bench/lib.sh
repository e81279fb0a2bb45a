# What the benchmark scripts share; sourced by sh and bash scripts alike, so plain sh.

# The middle of the numbers on standard input, one a line (of an even count, the lower middle).
median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# The sqlite3 shell's peer of kavgen in the source set's folder DIR: DIR/all.txt, the lines of
# ZCT1.DAT to ZCT8.DAT without their end-of-file mark, and DIR/peer.sql, which imports them
# into a plain table and makes the generator's five indexes in one transaction.
#   write_import_peer DIR
write_import_peer() {
  cat "$1"/ZCT[1-8].DAT | tr -d '\032' >"$1/all.txt"
  cat >"$1/peer.sql" <<SQL
CREATE TABLE KAVinfo(ZipCode CHAR(10), State CHAR(2), Area CHAR(25), City CHAR(25), County CHAR(25));
BEGIN;
.mode list
.separator |
.import $1/all.txt KAVinfo
CREATE INDEX ZIP ON KAVinfo(ZipCode);
CREATE INDEX STATE ON KAVinfo(State, City);
CREATE INDEX StateCity ON KAVinfo(State, City);
CREATE INDEX City ON KAVinfo(City, ZipCode);
CREATE INDEX County ON KAVinfo(County, State);
COMMIT;
SQL
}

# The one-million line set of bench/make_zct_set.sh made into KAV.DBZ and TAX.DBZ in DIR, every
# zip code given a rate of 5 by one kavrate import (a journal batch); WORK/zips holds each zip
# code with the state of its first line ("zip|state"), WORK/start.csv the import's table.
#   make_rated_set ROOT BUILD_DIR DIR WORK
make_rated_set() {
  "$1/bench/make_zct_set.sh" "$1/data/zct-sample" "$3" 1000000
  (cd "$3" && printf 'YES\r\n' | "$2/kavgen" >/dev/null)
  : >"$3/TAX.DBZ"
  (cd "$3" && printf '2\n\nQ\n' | "$2/kavutil" >/dev/null)
  cat "$3"/ZCT[1-8].DAT | tr -d '\r\032' | awk -F'|' '!seen[$1]++ { print $1 "|" $2 }' >"$4/zips"
  {
    echo "zip,state,city,county,rate"
    awk -F'|' '{ print $1 "," $2 ",,,5" }' "$4/zips"
  } >"$4/start.csv"
  (cd "$3" && "$2/kavrate" import --accept-review "$4/start.csv" >/dev/null)
}
