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
# touches the user's own data. It is made on first use: the installer's new-data-base mode,
# then tables and 400 transactions from tvxgen, then the delivered help files. tvxgen only
# makes data bases of its own, so it works in a scratch directory and its tables and record
# files are moved into the installer's data base, whose counters record takes tvxgen's counters.
# Everything is built under DEMO-DIR/.new first and moved into place at the end.
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
export TALVEX_HOME="$demo"
data="$demo/C/DEMO"
if [ ! -f "$data/DREC.FIL" ]; then
  for tool in delivery/installer tools/tvxgen tools/tvxfile; do
    if [ ! -x "$build/$tool" ]; then
      echo "run-demo: $build/$tool is not built (run make first)" >&2
      exit 1
    fi
  done
  staging="$demo/.new"
  rm -rf "$staging"
  mkdir -p "$staging"
  printf 'Demo Trading Ltd<F10>' > "$staging/keys"
  (cd "$staging" && TALVEX_HOME="$staging" TALVEX_KEYS="$staging/keys" TALVEX_SOUND=off \
     "$build/delivery/installer" 'C:\DEMO' > /dev/null)
  TALVEX_HOME="$staging" "$build/tools/tvxgen" "$staging/C/GEN" 400 --seed 7 > /dev/null
  new="$staging/C/DEMO"
  for f in DREC.FIL PACKADD.FIL TTYPE.TXT TSTYPE.TXT TCSID.TXT TVAT.TXT TACTYPE.TXT \
           TPGROUP.TXT AGROUP.TXT; do
    cp --preserve=xattr "$staging/C/GEN/$f" "$new/$f"
  done
  cp "$build"/delivery/HELP?.TVX "$build/delivery/TVXHELP.FIL" "$new/"
  python3 - "$build/tools/tvxfile" "$staging/C/GEN" "$new" <<'PY'
import subprocess, sys
tvxfile, gen, new = sys.argv[1:]
key = b"     1".hex()
def counters(d, extra=""):
    open(d + "/exec", "w").write(f"open TRACK 1 0\nfind 1 {key}\n{extra}close 1\n")
    out = subprocess.run([tvxfile, "exec", "exec"], cwd=d, capture_output=True, text=True,
                         check=True).stdout.split("\n")
    return out
gen_hex = counters(gen)[1].split()[3]
own_hex = counters(new)[1].split()[3]
# idCounter (offset 37, 4 bytes) and standingOrderCounter (offset 53, 2 bytes) from tvxgen.
merged = own_hex[:74] + gen_hex[74:82] + own_hex[82:106] + gen_hex[106:110]
result = counters(new, f"update 1 {merged}\n")
if not result[2].startswith("update 1 0"):
    sys.exit("run-demo: the counters record could not be updated: " + result[2])
PY
  rm -f "$new/exec"
  mkdir -p "$demo/C"
  mv "$new" "$data"
  rm -rf "$staging"
fi
cd "$data"
exec "$talvex"
