#!/usr/bin/env bash
# kavutil from start to quit on the demo's files against a trivial C++ program that reads a
# reply, and against the kavutil of another build when one is given: each side a batch of RUNS
# runs one after the other (a single start is a millisecond or two, below the clock's use), the
# sides of a pair right after each other. Prints each side's median microseconds a start and
# the medians of the pair ratios.
#   bench/start_pairs.sh BUILD_DIR [PAIRS] [RUNS] [OTHER_BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib.sh"
build=$(cd "$1" && pwd)
pairs=${2:-11}
runs=${3:-40}
other=${4:+$(cd "$4" && pwd)/kavutil}
require_tools "$build/kavgen" "$build/kavutil" g++ ${other:+"$other"}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/demo"
"$root/bench/make_demo.sh" "$build" "$work/demo"
printf 'Q\n' >"$work/quit.txt"
make_trivial_program "$work"

# Microseconds a start of the program, over a batch of runs.
batch() {
  local start=$EPOCHREALTIME
  for ((k = 0; k < runs; k++)); do "$1" <"$work/quit.txt" >/dev/null; done
  awk -v s="$start" -v e="$EPOCHREALTIME" -v n="$runs" 'BEGIN { printf "%.0f\n", (e - s) * 1e6 / n }'
}

cd "$work/demo"
for ((i = 1; i <= pairs; i++)); do
  ours=$(batch "$build/kavutil")
  trivial=$(batch "$work/trivial")
  theirs=${other:+$(batch "$other")}
  echo "$ours $trivial ${theirs:-0}" >>"$work/pairs"
done

column_median() { awk -v c="$1" '{ print $c }' "$work/pairs" | median; }
ratio_median() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$work/pairs" | median; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "kavutil start to quit: $(column_median 1) us, trivial program $(column_median 2) us," \
  "ratio $(ratio_median 1 2) (median of $pairs pairs of $runs runs)"
if [ -n "$other" ]; then
  echo "the other build's kavutil: $(column_median 3) us, ratio to the trivial program" \
    "$(ratio_median 3 2); this build / the other $(ratio_median 1 3)"
fi
