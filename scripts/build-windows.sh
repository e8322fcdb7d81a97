#!/usr/bin/env bash
# Cross-builds the headless program for 64-bit Windows with MinGW-w64: one statically linked
# velmora-headless.exe in build-windows/src (VELMORA_WINDOWS_BUILD), over the libraries
# scripts/windows-deps.sh builds from Debian's sources (run first when they are missing).
set -euo pipefail
cd "$(dirname "$0")/.."
export VELMORA_WINDEPS=${VELMORA_WINDEPS:-$HOME/.cache/velmora-windeps}
out=${VELMORA_WINDOWS_BUILD:-build-windows}
if [ ! -e "$VELMORA_WINDEPS/lib/libcurl.a" ] || [ ! -e "$VELMORA_WINDEPS/lib/libsqlite3.a" ]; then
  scripts/windows-deps.sh
fi
cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF > /dev/null
cmake --build "$out" -j"$(nproc)" --target velmora-headless
x86_64-w64-mingw32-strip "$out/src/velmora-headless.exe"
echo "$out/src/velmora-headless.exe"
