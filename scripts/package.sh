#!/usr/bin/env bash
# Builds the .deb from the build tree (cpack -G DEB), then checks it: lintian shows no
# errors, and the program extracted into a throw-away root starts from there (--version,
# --help, and --demo finds the simulated portal and its scenario in the installed layout,
# when there is a display). Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || scripts/build.sh
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/velmora_*.deb | head -1)
echo "package: $deb ($(du -h "$deb" | cut -f1))"

echo "lintian:"
lintian --tag-display-limit 0 "$deb" | tee "$build/lintian.txt" | sed 's/^/  /' || true
if grep -q '^E:' "$build/lintian.txt"; then
  echo "package: lintian found errors"; exit 1
fi

root=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
velmora=$root/usr/bin/velmora
"$velmora" --version
"$velmora" --help | grep -q -- '--headless'
if [ -n "${DISPLAY:-}" ]; then
  mkdir -p "$root/runtime"; chmod 700 "$root/runtime"
  HOME=$root/home XDG_RUNTIME_DIR=$root/runtime "$velmora" --demo > "$root/demo.log" 2>&1 &
  demo=$!
  found=""
  for _ in $(seq 1 100); do
    for p in $(pgrep -f velmora-portal-sim || true); do
      if [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$root/usr/bin/velmora-portal-sim" ]; then found=$p; fi
    done
    [ -n "$found" ] && break
    sleep 0.1
  done
  kill "$demo" 2>/dev/null || true
  wait "$demo" 2>/dev/null || true
  if [ -z "$found" ]; then
    echo "package: --demo did not start the installed simulated portal"; cat "$root/demo.log"; exit 1
  fi
  echo "--demo started the installed simulated portal"
fi
echo "package: checked"
