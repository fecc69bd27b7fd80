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

talvex="$build/src/app/talvex"
if [ ! -x "$talvex" ]; then
  echo "run-demo: $talvex is not built (run make first)" >&2
  exit 1
fi

# The demo data base is C:\DEMO on drives of its own: TALVEX_HOME is DEMO-DIR, so the demo never
# touches the user's own data. It is made on first use by tvxgen (what a new data base holds, as
# the installer makes it, then tables and 400 transactions), and gets the delivered help files.
# It is built under DEMO-DIR/.new first and moved into place at the end.
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
export TALVEX_HOME="$demo"
data="$demo/C/DEMO"
if [ ! -f "$data/DREC.FIL" ]; then
  for tool in tools/tvxgen delivery/TVXHELP.FIL; do
    if [ ! -e "$build/$tool" ]; then
      echo "run-demo: $build/$tool is not built (run make first)" >&2
      exit 1
    fi
  done
  staging="$demo/.new"
  rm -rf "$staging"
  new="$staging/C/DEMO"
  TALVEX_HOME="$staging" "$build/tools/tvxgen" "$new" 400 --seed 7 --user "Demo Trading Ltd" \
    > /dev/null
  cp "$build"/delivery/HELP?.TVX "$build/delivery/TVXHELP.FIL" "$new/"
  mkdir -p "$demo/C"
  mv "$new" "$data"
  rm -rf "$staging"
fi
cd "$data"
exec "$talvex"
