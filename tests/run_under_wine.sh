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
if ! out=$("$wine" cmd /c exit 0 2>&1); then
  echo "skipped: Wine cannot start: $out"
  exit 77
fi
exec "$wine" "$@"
