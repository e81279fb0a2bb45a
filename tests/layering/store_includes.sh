#!/usr/bin/env bash
# Lists every include of a store/ header in the C++ sources of the folders given, and fails when
# there is one: the programs reach the files through rates/rate_files.h alone.
set -euo pipefail
found=$(grep -rnHE --include='*.cc' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]store/' "$@" || true)
if [[ -n "$found" ]]; then
  echo "$found"
  exit 1
fi
