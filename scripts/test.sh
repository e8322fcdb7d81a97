#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite, then checks the .deb
# (scripts/package.sh) and runs each fuzz target for 20 seconds. The headless tests run
# twice: against the Linux program and, under Wine, against the Windows build
# (scripts/build-windows.sh).
# With --sanitize the suite is built with AddressSanitizer and UBSan in build-asan/.
# GUI tests open real windows: without a display, a private Xvfb with a tray host is started;
# without a session bus, a private one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ "${1:-}" = "--sanitize" ]; then
  export BUILD_DIR=build-asan BUILD_TYPE=Debug
  # Leaks inside libraries the project does not build are theirs (tests/sanitizer.supp).
  export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer.supp
  scripts/build.sh -DVELMORA_SANITIZE=ON -DVELMORA_WINDOWS_HEADLESS= -DVELMORA_WINDOWS_DESKTOP_TESTS=
else
  export BUILD_DIR=${BUILD_DIR:-build}
  # The Windows build of the headless program, which the headless tests then run under Wine
  # too (VELMORA_WINDOWS=0 leaves it out).
  windows_exe=""
  windows_desktop=""
  if [ "${VELMORA_WINDOWS:-1}" != 0 ]; then
    start=$SECONDS
    windows_exe=$(realpath "$(scripts/build-windows.sh | tail -1)")
    echo "test: the Windows build took $((SECONDS - start)) s"
    if [ -e "$(dirname "$windows_exe")/desktop-tests/velmora_desktop_tests.exe" ]; then
      windows_desktop=$(dirname "$windows_exe")/desktop-tests
    fi
  fi
  scripts/build.sh -DVELMORA_WINDOWS_HEADLESS="$windows_exe" \
    -DVELMORA_WINDOWS_DESKTOP_TESTS="$windows_desktop"
fi

xvfb_pid=""
tray_pid=""
cleanup() {
  [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  export DISPLAY=$display
  trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
  tray_pid=$!
fi

root=$PWD
cd "$BUILD_DIR"
# A session bus of the run's own: without one, Qt's accessibility bridge makes libdbus fork
# to autolaunch a bus, which hangs a many-threaded sanitizer process. Every test has a
# time-out; the default covers any that is listed without one.
run=(ctest --output-on-failure -j "$(nproc)" --timeout 600)
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  run=(dbus-run-session -- "${run[@]}")
fi
"${run[@]}"

# The .deb from this build: lintian clean, and the program starts from an extracted root.
if [ "$BUILD_DIR" != build-asan ]; then
  (cd "$root" && BUILD_DIR=$BUILD_DIR scripts/package.sh)
fi

# Then every fuzz target for a short while, so a parser that regressed shows at once
# (scripts/fuzz.sh; VELMORA_FUZZ_SECONDS=0 skips them).
fuzz_seconds=${VELMORA_FUZZ_SECONDS:-20}
if [ "$BUILD_DIR" != build-asan ] && [ "$fuzz_seconds" != 0 ]; then
  cd "$root"
  scripts/fuzz.sh "$fuzz_seconds"
fi
