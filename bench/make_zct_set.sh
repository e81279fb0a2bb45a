#!/bin/sh
# Writes a generator source set ZCT1.DAT .. ZCT8.DAT of LINES lines into DIR, made from the
# sample's lines with fresh zip codes and numbered city names, CR LF line ends and a Ctrl-Z
# after the last line, split into eight files of nearly equal length.
#   make_zct_set.sh SAMPLE_DIR DIR LINES
set -eu
sample=$1 dir=$2 lines=$3
mkdir -p "$dir"
cat "$sample"/ZCT[1-8].DAT | tr -d '\032\r' | awk -v total="$lines" -v dir="$dir" '
  { line[NR] = $0 }
  END {
    per = int((total + 7) / 8)
    for (i = 0; i < total; i++) {
      split(line[i % NR + 1], f, "|")
      file = dir "/ZCT" (int(i / per) + 1) ".DAT"
      printf "%05d|%s|%s|%s %d|%s\r\n", i % 100000, f[2], f[3], f[4], int(i / NR), f[5] > file
    }
    printf "\032" > file
  }'
