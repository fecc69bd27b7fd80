#!/usr/bin/env bash
# Checks that the Debian packages needed to build and test TALVEX are installed.
# As root it installs the missing ones; otherwise it prints the one apt-get line needed and fails.
# Arguments name further packages to check (make fuzz adds clang and its libFuzzer runtime).
set -euo pipefail
# hledger, ledger, beancount and sqlite3 are the peers the export tests hand the book to.
packages=(g++ cmake make libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev tmux python3
          hledger ledger beancount sqlite3 "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${missing[@]}"
else
  echo "Missing build packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
