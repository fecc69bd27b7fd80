#!/usr/bin/env bash
# Checks that the Debian packages needed to build and test TALVEX are installed.
# As root it installs the missing ones; otherwise it prints the one apt-get line needed and fails.
# Arguments name further packages to check (make fuzz adds clang and its libFuzzer runtime).
#
# The test peers (hledger, ledger, beancount, sqlite3: the tools the export tests hand the book
# to) are installed as root too, but a missing one that cannot be installed (or any, without root)
# only gets a note: those tests say what they skip, and the build does not need them.
set -euo pipefail
packages=(g++ cmake make libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev tmux python3 "$@")
peers=(hledger ledger beancount sqlite3)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_peers=()
for p in "${peers[@]}"; do installed "$p" || missing_peers+=("$p"); done
if [ "$(id -u)" -eq 0 ]; then
  [ ${#missing[@]} -eq 0 ] && [ ${#missing_peers[@]} -eq 0 ] && exit 0
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || echo "Note: apt-get update failed; installing from the lists at hand." >&2
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -qq "${missing[@]}"
  # A peer that cannot be installed only costs the checks that use it.
  if [ ${#missing_peers[@]} -ne 0 ] && ! apt-get install -y -qq "${missing_peers[@]}"; then
    echo "Note: could not install ${missing_peers[*]}; the export tests skip their checks." >&2
  fi
  exit 0
fi
if [ ${#missing_peers[@]} -ne 0 ]; then
  echo "Note: the export tests skip their checks with ${missing_peers[*]} (sudo apt-get install -y ${missing_peers[*]})." >&2
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Missing build packages. Install them with:" >&2
echo "  sudo apt-get install -y ${missing[*]}" >&2
exit 1
