#!/usr/bin/env bash
# Starts talvex in the demo data directory: scripts/run-demo.sh BUILD-DIR DEMO-DIR.
# The directory is made when it does not exist yet; talvex runs with it as its current
# directory, as it always must (it opens its files there by bare name).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD-DIR DEMO-DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
demo=$2

talvex="$build/src/shell/talvex"
if [ ! -x "$talvex" ]; then
  echo "run-demo: $talvex is not built (run make first)" >&2
  exit 1
fi

mkdir -p "$demo"
cd "$demo"
exec "$talvex"
