#!/usr/bin/env bash
# Builds what the Windows programs need and Debian does not ship for MinGW-w64 — libcurl
# (with Schannel, Windows' own TLS), SQLite and, for the desktop, a minimal Qt (qtbase:
# Core, Gui, Widgets, Test as DLLs) — from Debian's own source packages, into a cached folder
# (VELMORA_WINDEPS, default ~/.cache/velmora-windeps). Nothing is downloaded from anywhere but
# the Debian archive. A second run reuses what is there; VELMORA_WINDOWS_DESKTOP=0 leaves Qt
# out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=${VELMORA_WINDEPS:-$HOME/.cache/velmora-windeps}
mkdir -p "$deps/src"

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix cmake ninja-build dpkg-dev tcl xz-utils
  build-essential qt6-base-dev
  nlohmann-json3-dev qt6-base-dev-tools qt6-translations-l10n icoutils nsis zip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
# The source packages come from the same archive as the binary ones, security updates too.
sources=/etc/apt/sources.list.d/velmora-src.sources
uris=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | { grep -v security || true; } | head -1)
security=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | { grep security || true; } | head -1)
wanted="Types: deb-src
URIs: ${uris:-http://deb.debian.org/debian}
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: ${security:-http://deb.debian.org/debian-security}
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
updated=yes
if [ "$(cat "$sources" 2>/dev/null)" != "$wanted" ]; then
  echo "$wanted" | sudo_if_needed tee "$sources" > /dev/null
  updated=no
fi
if [ ${#missing[@]} -gt 0 ] || [ "$updated" = no ]; then
  sudo_if_needed apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo_if_needed apt-get install -y -q "${missing[@]}"
fi

cd "$deps/src"
if [ ! -e "$deps/lib/libsqlite3.a" ]; then
  apt-get source -q sqlite3 > /dev/null
  dir=$(find . -maxdepth 1 -type d -name 'sqlite3-[0-9]*' | head -1)
  # The amalgamation (one C file) is made by the upstream build with the host's compiler.
  (cd "$dir" && mkdir -p amalgamation && cd amalgamation && ../configure > /dev/null && make -s sqlite3.c)
  mkdir -p "$deps/lib" "$deps/include"
  x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=2 -DSQLITE_OMIT_LOAD_EXTENSION \
    -c "$dir/amalgamation/sqlite3.c" -o sqlite3.o
  x86_64-w64-mingw32-ar rcs "$deps/lib/libsqlite3.a" sqlite3.o
  cp "$dir/amalgamation/sqlite3.h" "$deps/include/"
fi
if [ ! -e "$deps/lib/libcurl.a" ]; then
  apt-get source -q curl > /dev/null
  dir=$(find . -maxdepth 1 -type d -name 'curl-[0-9]*' | head -1)
  cmake -S "$dir" -B curl-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_DISABLE_LDAP=ON -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNICODE=ON > /dev/null
  cmake --build curl-build -j"$(nproc)" > /dev/null
  cmake --install curl-build > /dev/null
fi
if [ "${VELMORA_WINDOWS_DESKTOP:-1}" != 0 ] && [ ! -e "$deps/qt/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ]; then
  started=$(date +%s)
  dsc=$(ls -v qt6-base_*.dsc 2>/dev/null | tail -1 || true)
  if [ -z "$dsc" ]; then
    apt-get source -q --download-only qt6-base > /dev/null
    dsc=$(ls -v qt6-base_*.dsc | tail -1)
  fi
  # The folder of that version (dpkg-source names it after the upstream version).
  upstream=$(sed -n 's/^Version: \(.*\)-[^-]*$/\1/p' "$dsc" | head -1)
  dir=./qt6-base-${upstream#*:}
  [ -d "$dir" ] || dpkg-source -x "$dsc" > /dev/null
  # Debian's host tools (moc, rcc, uic) of the same version build the target's libraries.
  # The repack has no tablet library; OpenGL only goes with INPUT_opengl; Debian's patches
  # turn androiddeployqt on and force a system zstd.
  cmake -S "$dir" -B qt-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/qt" -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_androiddeployqt=OFF -DFEATURE_zstd=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_icu=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
    -DFEATURE_testlib=ON -DFEATURE_widgets=ON > qt-configure.log
  cmake --build qt-build -j"$(nproc)" > qt-build.log
  cmake --install qt-build > /dev/null
  # Qt's own texts in Chinese, from Debian's translations of the same version.
  mkdir -p "$deps/qt/translations"
  cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$deps/qt/translations/"
  # Qt is LGPL: its licence texts, and which source it was built from, go with its DLLs.
  mkdir -p "$deps/qt/licenses"
  cp "$dir/LICENSES/LGPL-3.0-only.txt" "$dir/LICENSES/GPL-3.0-only.txt" "$deps/qt/licenses/"
  sed -n 's/^ [0-9a-f]\{64\} [0-9]* //p' "$dsc" | sort -u | sed "1i $dsc" > "$deps/qt/licenses/source-files.txt"
  echo "Qt for Windows built in $(( $(date +%s) - started )) s, $(du -sh "$deps/qt" | cut -f1) installed"
fi
# nlohmann's JSON is headers only: Debian's own, seen by the cross build through the folder.
mkdir -p "$deps/include"
ln -sfn /usr/include/nlohmann "$deps/include/nlohmann"
echo "Windows dependencies in $deps:"
ls "$deps/lib"
