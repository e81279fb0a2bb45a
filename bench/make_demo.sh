#!/usr/bin/env bash
# Makes the demo's files in DIR: KAV.DBZ by kavgen from the sample, TAX.DBZ by kavutil (its
# indexes, then every state's rate, a journal batch each).
#   bench/make_demo.sh BUILD_DIR DIR
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
demo=$2
cp "$root"/data/zct-sample/ZCT[1-8].DAT "$demo/"
(cd "$demo" && printf 'YES\r\n' | "$build/kavgen" >/dev/null)
: >"$demo/TAX.DBZ"
{
  printf '2\n\n'
  tail -n +2 "$root/data/state-rates.csv" | tr -d '\r' | while IFS=, read -r state rate; do
    printf '1\n1\n%s\nY\n%s\nY\nY\nQ\n' "$state" "$rate"
  done
  printf 'Q\n'
} >"$demo/rates.txt"
(cd "$demo" && "$build/kavutil" <rates.txt >/dev/null)
