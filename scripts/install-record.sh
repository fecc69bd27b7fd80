#!/usr/bin/env bash
# The record of what `make install` put under a prefix, and `make uninstall` from it.
#
#   install-record.sh record MANIFEST ROOT   writes ROOT/share/talvex/installed-files: the files
#                                            CMake's install manifest lists, relative to ROOT,
#                                            and the record itself
#   install-record.sh remove ROOT            removes every file the record names, the record,
#                                            and the directories that are empty afterwards, up
#                                            to ROOT itself (which stays); nothing else
#
# ROOT is $(DESTDIR)$(PREFIX). A leading "~/" in it is the home directory (as the shell that
# runs cmake --install takes it), and a relative ROOT is relative to the current directory (the
# source tree make runs in, as for cmake). A record naming a path outside ROOT (absolute, or
# with a ".." component) is refused whole, before anything is removed.
set -euo pipefail

record_name=share/talvex/installed-files

# The absolute form of a root as given.
absolute_root() {
  local root="${1%/}"
  case "$root" in
    "~") root="$HOME" ;;
    "~/"*) root="$HOME/${root#"~/"}" ;;
  esac
  case "$root" in
    "") root=/ ;;
    /*) ;;
    *) root="$PWD/$root" ;;
  esac
  printf '%s' "${root%/}"
}

case "${1:-}" in
  record)
    manifest="$2"
    root=$(absolute_root "$3")
    list="$root/$record_name"
    tmp="$list.new"
    mkdir -p "$(dirname "$list")"
    : > "$tmp"
    while IFS= read -r path || [ -n "$path" ]; do
      [ -n "$path" ] || continue
      case "$path" in /*) ;; *) path="$PWD/$path" ;; esac
      case "$path" in
        "$root"/*) printf '%s\n' "${path#"$root"/}" >> "$tmp" ;;
        *) echo "install-record.sh: $path is not under $root" >&2; rm -f "$tmp"; exit 1 ;;
      esac
    done < "$manifest"
    printf '%s\n' "$record_name" >> "$tmp"
    mv "$tmp" "$list"
    ;;
  remove)
    root=$(absolute_root "$2")
    list="$root/$record_name"
    if [ ! -f "$list" ]; then
      echo "Nothing to uninstall: $list does not exist (was TALVEX installed with this PREFIX?)" >&2
      exit 0
    fi
    mapfile -t paths < "$list"
    for path in "${paths[@]}"; do
      case "/$path/" in
        //|*/../*|*/./*) echo "install-record.sh: $list names $path; nothing removed" >&2; exit 1 ;;
      esac
      [ "${path#/}" = "$path" ] || { echo "install-record.sh: $list names $path; nothing removed" >&2; exit 1; }
    done
    for path in "${paths[@]}"; do
      rm -f -- "$root/$path"
    done
    for path in "${paths[@]}"; do
      dir=$(dirname -- "$path")
      while [ "$dir" != "." ] && rmdir -- "$root/$dir" 2>/dev/null; do
        dir=$(dirname -- "$dir")
      done
    done
    ;;
  *)
    echo "usage: install-record.sh record MANIFEST ROOT | remove ROOT" >&2
    exit 2
    ;;
esac
