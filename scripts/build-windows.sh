#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64, over the libraries scripts/windows-deps.sh
# builds from Debian's sources (run first when they are missing): velmora-headless.exe, one
# statically linked file, and the desktop, velmora.exe, with the Qt DLLs it runs on, gathered
# in one folder (build-windows/velmora), then packed as a portable .zip and a Chinese NSIS
# installer. VELMORA_WINDOWS_BUILD names another build folder; VELMORA_WINDOWS_DESKTOP=0 builds
# the headless program alone. The last line printed is velmora-headless.exe's path; the
# seams' tests (velmora_seam_tests.exe) and the desktop's (velmora_desktop_tests.exe, with
# velmora_copy_parent.exe) are built beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
export VELMORA_WINDEPS=${VELMORA_WINDEPS:-$HOME/.cache/velmora-windeps}
out=${VELMORA_WINDOWS_BUILD:-build-windows}
desktop=${VELMORA_WINDOWS_DESKTOP:-1}
{
  if [ ! -e "$VELMORA_WINDEPS/lib/libcurl.a" ] || [ ! -e "$VELMORA_WINDEPS/lib/libsqlite3.a" ] ||
     [ ! -e "$VELMORA_WINDEPS/include/nlohmann" ] ||
     { [ "$desktop" != 0 ] && [ ! -e "$VELMORA_WINDEPS/qt/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ]; } ||
     ! command -v makensis > /dev/null || ! command -v icotool > /dev/null; then
    scripts/windows-deps.sh
  fi
  targets=(velmora-headless velmora_seam_tests)
  options=(-DVELMORA_WINDOWS_DESKTOP=OFF)
  if [ "$desktop" != 0 ]; then
    targets+=(velmora-desktop velmora_desktop_tests velmora_copy_parent)
    options=(-DVELMORA_WINDOWS_DESKTOP=ON)
  else
    rm -rf "$out/desktop-tests"  # a desktop of an earlier build is not this one's
  fi
  cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCH=OFF "${options[@]}"
  cmake --build "$out" -j"$(nproc)" --target "${targets[@]}"
  # The one in src/ keeps its symbols, for reading a crash's addresses.
  x86_64-w64-mingw32-strip -o "$out/velmora-headless.exe" "$out/src/velmora-headless.exe"

  if [ "$desktop" != 0 ]; then
    version=$(sed -n 's/^project(velmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    stage=$out/velmora
    rm -rf "$stage"
    mkdir -p "$stage/plugins/platforms" "$stage/plugins/styles" "$stage/translations" "$stage/licenses"
    x86_64-w64-mingw32-strip -o "$stage/velmora.exe" "$out/src/velmora.exe"
    cp "$out/velmora-headless.exe" "$stage/"
    qt=$VELMORA_WINDEPS/qt
    cp "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Widgets.dll" "$stage/"
    cp "$qt/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
    cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/plugins/styles/"
    cp "$qt/translations/qtbase_zh_CN.qm" "$stage/translations/"
    # The compiler's run-time DLLs, which Qt's DLLs and velmora.exe share.
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
      cp "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")" "$stage/"
    done
    # Without their symbols: the compiler's libstdc++ alone is 23 MB with them.
    x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.dll "$stage"/plugins/*/*.dll
    printf '[Paths]\nPrefix = .\nPlugins = plugins\nTranslations = translations\n' > "$stage/qt.conf"
    cp "$qt/licenses/"*.txt "$stage/licenses/"
    cat > "$stage/licenses/Qt.txt" <<TEXT
This program uses Qt 6.4.2 (Qt Core, Qt GUI, Qt Widgets) under the GNU Lesser General
Public License version 3 (LGPL-3.0-only.txt, which refers to GPL-3.0-only.txt). The Qt DLLs
in this folder were built unchanged from Debian's source package of Qt ($(head -1 "$qt/licenses/source-files.txt" | sed 's/\.dsc$//')):
$(sed 's/^/  /' "$qt/licenses/source-files.txt")
available from any Debian archive (https://deb.debian.org/debian/pool/main/q/qt6-base/)
and, on request, from the makers of this program. You may replace these DLLs with your own
build of the same version.
TEXT
    icotool -c -o "$stage/velmora.ico" resources/pictures/velmora-{16,24,32,48,64,128}.png
    # The portable folder.
    rm -f "$out/velmora-$version-windows.zip"
    (cd "$out" && zip -qr "velmora-$version-windows.zip" velmora)
    # The installer; its uninstaller removes exactly the files installed.
    files=$out/uninstall-files.nsh
    (cd "$stage" && find . -type f | sed 's#^\./##; s#/#\\#g' | sort |
       sed 's#^#  Delete "$INSTDIR\\#; s#$#"#'
     find . -mindepth 1 -type d | sed 's#^\./##; s#/#\\#g' | sort -r |
       sed 's#^#  RMDir "$INSTDIR\\#; s#$#"#') > "$files"
    makensis -V2 -DVERSION="$version" -DSTAGE="$(realpath "$stage")" -DFILES="$(realpath "$files")" \
      -DOUT="$(realpath "$out")/velmora-$version-setup.exe" resources/windows/installer.nsi
    # The desktop's own test program runs from a copy of the folder (tests/wine).
    rm -rf "$out/desktop-tests"
    cp -al "$stage" "$out/desktop-tests"
    cp "$out/velmora_desktop_tests.exe" "$out/velmora_copy_parent.exe" \
      "$VELMORA_WINDEPS/qt/bin/Qt6Test.dll" "$out/desktop-tests/"
    echo "Windows desktop: $out/velmora-$version-windows.zip, $out/velmora-$version-setup.exe"
  fi
} >&2
echo "$out/velmora-headless.exe"
