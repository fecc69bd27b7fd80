#!/usr/bin/env bash
# Runs every benchmark program of a benchmark build and prints their tables.
# Usage: scripts/run-bench.sh BENCH-BUILD-DIR
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BENCH-BUILD-DIR" >&2
  exit 2
fi
build=$1
programs=(bench/store_bench bench/app_bench bench/selection_bench bench/entry_bench bench/maintenance_bench)
status=0
for p in "${programs[@]}"; do
  exe="$build/$p"
  if [ ! -x "$exe" ]; then
    echo "run-bench: $exe is missing (configure with -DTALVEX_BENCH=ON and build)" >&2
    status=1
    continue
  fi
  echo "== $(basename "$exe")"
  "$exe" || status=1
done
echo "== export_bench"
python3 "$(dirname "$0")/../bench/export_bench.py" "$build" || status=1
echo "== peer_bench"
python3 "$(dirname "$0")/../bench/peer_bench.py" "$build" || status=1
exit $status
