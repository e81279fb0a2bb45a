#!/usr/bin/env bash
# The web view under load on the demo's files: 20,000 lookup pages over 16 connections, every
# answer checked, then the map of every state asked 20 times one after another (drawn anew each
# time). Prints one line per figure.
#   bench/web_load.sh BUILD_DIR DEMO_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
demo=$(cd "$2" && pwd)
log=$(mktemp)
trap 'kill "$server" 2>/dev/null || true; rm -f "$log"' EXIT
(cd "$demo" && exec "$build/kavrate" serve --port 0 >"$log" 2>&1) &
server=$!
for _ in $(seq 100); do
  grep -q 'http://' "$log" && break
  sleep 0.1
done
port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$log")

# A hundred zip codes with a rate, spread over the tax table, each a lookup page.
paths=()
while read -r zip; do paths+=("/lookup?zip=$zip"); done < <(
  sqlite3 -readonly "$demo/TAX.DBZ" \
    "SELECT ZipCode FROM TAXinfo WHERE TaxNum != '' AND rowid % 390 = 0 LIMIT 100")
set -- $("$build/bench/web_load_bench" "$port" 20000 16 "${paths[@]}")
echo "lookup pages: $2 requests over 16 connections, $4 wrong, median $6 ms, 99th percentile $8 ms"
set -- $("$build/bench/web_load_bench" "$port" 20 1 /map/all.svg)
echo "map of every state, uncached: median $6 ms, 99th percentile $8 ms"
