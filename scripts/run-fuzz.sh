#!/usr/bin/env bash
# Runs the record store fuzzer: scripts/run-fuzz.sh BUILD-DIR SECONDS
# New inputs go to BUILD-DIR/fuzz-corpus (seeded from tests/fuzz/corpus, which stays as
# committed); a crashing input is written to BUILD-DIR/fuzz-artifacts/ and the script fails.
set -euo pipefail
build=${1:?usage: run-fuzz.sh BUILD-DIR SECONDS}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
fuzzer="$build/tests/fuzz/record_file_fuzz"
if [ ! -x "$fuzzer" ]; then
  echo "run-fuzz: $fuzzer is not built (configure with CC=clang CXX=clang++ -DTALVEX_FUZZ=ON)" >&2
  exit 1
fi
work="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$work" "$artifacts"
cp -n "$root"/tests/fuzz/corpus/* "$work"/ 2>/dev/null || true
echo "run-fuzz: record_file_fuzz for ${seconds}s"
"$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$work"
