#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix and home of its own: installed silently for
# the user (no administrator), with its shortcuts; velmora.exe started from there shows its
# launcher; uninstalled silently it removes its own files and keeps the user's; with
# /REMOVEDATA it removes them too. Exit 77 (skipped), with the reason, where Wine cannot start.
# installer_under_wine.sh WINE SETUP.EXE   (needs a display: scripts/test.sh gives one)
set -uo pipefail
wine=$1
setup=$2
server=$(dirname "$wine")/wineserver
if [ ! -x "$wine" ]; then
  echo "skipped: Wine is not installed ($wine)"
  exit 77
fi
work=$(mktemp -d)
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all
# No menu entries or desktop files on the host for the shortcuts the installer makes.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe=d"
mkdir -p "$HOME"
started=""
cleanup() {
  [ -n "$started" ] && kill "$started" 2>/dev/null
  "$server" -k > /dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
"$server" -k > /dev/null 2>&1
if ! "$wine" cmd /c exit 0 > "$work/said" 2>&1 < /dev/null; then
  echo "skipped: Wine cannot start: $(cat "$work/said")"
  exit 77
fi
failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}
install_dir=$WINEPREFIX/drive_c/Velmora
menu="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Velmora"

"$wine" "$setup" /S '/D=C:\Velmora' < /dev/null
"$server" -w
check "installed" test -x "$install_dir/velmora.exe" -a -e "$install_dir/Qt6Widgets.dll" -a -e "$install_dir/uninstall.exe"
check "Start-menu shortcuts" test -e "$menu/Velmora网络学院学习助手.lnk" -a -e "$menu/多帐号学习.lnk"
check "registered for Apps & features (current user)" \
  sh -c "'$wine' reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora' /v UninstallString < /dev/null 2>&1 | grep -q uninstall.exe"

# Started from its folder, it shows the launcher.
"$wine" 'C:\Velmora\velmora.exe' < /dev/null > "$work/run.log" 2>&1 &
started=$!
shown=""
for _ in $(seq 1 60); do
  # Wine's window of velmora.exe (its class): the display may show the Linux launcher too.
  for window in $(xdotool search --class 'velmora.exe' 2>/dev/null); do
    case $(xdotool getwindowname "$window" 2>/dev/null) in
      *Velmora网络学院学习助手V*) shown=$window ;;
    esac
  done
  [ -n "$shown" ] && break
  sleep 0.5
done
check "velmora.exe shows its launcher" test -n "$shown"
[ -z "$shown" ] && cat "$work/run.log"
"$server" -k > /dev/null 2>&1
wait "$started" 2>/dev/null
started=""

# The user's files stay through a silent uninstall.
echo "[demo]" > "$install_dir/帐号.dat"
"$wine" 'C:\Velmora\uninstall.exe' /S < /dev/null
"$server" -w
check "uninstalled the program" test ! -e "$install_dir/velmora.exe" -a ! -e "$install_dir/Qt6Core.dll" -a ! -d "$install_dir/plugins"
check "kept the user's accounts" test -e "$install_dir/帐号.dat"
check "removed the shortcuts" test ! -e "$menu"

# Asked to, it removes them as well.
"$wine" "$setup" /S '/D=C:\Velmora' < /dev/null
"$server" -w
"$wine" 'C:\Velmora\uninstall.exe' /S /REMOVEDATA < /dev/null
"$server" -w
check "removed the user's files when asked" test ! -e "$install_dir"
exit $failed
