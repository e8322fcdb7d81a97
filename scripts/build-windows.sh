#!/usr/bin/env bash
# Cross-builds the headless program for 64-bit Windows with MinGW-w64, over the libraries
# scripts/windows-deps.sh builds from Debian's sources (run first when they are missing).
# The result is one statically linked, stripped build-windows/velmora-headless.exe
# (VELMORA_WINDOWS_BUILD names another folder); its path is the last line printed. The
# seams' tests (velmora_seam_tests.exe) are built beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
export VELMORA_WINDEPS=${VELMORA_WINDEPS:-$HOME/.cache/velmora-windeps}
out=${VELMORA_WINDOWS_BUILD:-build-windows}
{
  if [ ! -e "$VELMORA_WINDEPS/lib/libcurl.a" ] || [ ! -e "$VELMORA_WINDEPS/lib/libsqlite3.a" ] ||
     [ ! -e "$VELMORA_WINDEPS/include/nlohmann" ]; then
    scripts/windows-deps.sh
  fi
  cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCH=OFF
  cmake --build "$out" -j"$(nproc)" --target velmora-headless velmora_seam_tests
  # The one in src/ keeps its symbols, for reading a crash's addresses.
  x86_64-w64-mingw32-strip -o "$out/velmora-headless.exe" "$out/src/velmora-headless.exe"
} >&2
echo "$out/velmora-headless.exe"
