#!/usr/bin/env bash
# Builds kavutil and the rate-pass benchmark (optimised, without tests) and runs it: the update
# pass on the sample data, on a table of one million location records, and as a whole kavutil
# process beside the sqlite3 shell making the same change. Usage: bench/rate_pass.sh [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-bench}
sqlite3=$(command -v sqlite3) || { echo "sqlite3 is missing: run scripts/setup" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAV_TESTS=OFF >/dev/null
cmake --build "$build" --target kavutil rate_pass_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/rate_pass_bench" "$root/data/zct-sample" "$build/kavutil" "$sqlite3" "$work/bench"
