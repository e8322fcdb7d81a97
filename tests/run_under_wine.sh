#!/usr/bin/env bash
# Runs a Windows test program under Wine: WINE EXE [ARGS...]. Exit 77 (skipped), with the
# reason printed, where Wine cannot start.
set -uo pipefail
wine=$1
shift
if [ ! -x "$wine" ]; then
  echo "skipped: Wine is not installed ($wine)"
  exit 77
fi
mkdir -p "${WINEPREFIX:-$HOME/.wine}"
# A server of its own for the run, ended with it, whatever an earlier run left.
server=$(dirname "$wine")/wineserver
"$server" -k > /dev/null 2>&1
# Wine's own services outlive the first program: they get a file, not a pipe to wait on.
said=$(mktemp)
trap 'rm -f "$said"; "$server" -k > /dev/null 2>&1' EXIT
if ! "$wine" cmd /c exit 0 > "$said" 2>&1 < /dev/null; then
  echo "skipped: Wine cannot start: $(cat "$said")"
  exit 77
fi
"$wine" "$@"
