#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: asks apt only for what is missing, and updates the lists once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libcurl4-openssl-dev libssl-dev libboost-regex-dev libicu-dev
  qt6-base-dev qt6-qpa-plugins qt6-declarative-dev qt6-webengine-dev libqt6webenginecore6-bin qt6-translations-l10n unixodbc-dev odbcinst libsqliteodbc sqlite3
  libsqlite3-dev libsystemd-dev
  dbus python3-dbusmock time bc
  xvfb xauth trayer xdotool fonts-noto-cjk openbox x11-utils
  libcpp-httplib-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  openssl locales clang libclang-rt-14-dev lintian appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  # Recommended packages too: the xcb platform plugin and the browser engine's resources come so.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# Wine runs the Windows build's tests (scripts/test.sh): its 64-bit loader alone, without the
# fonts, sound and 32-bit parts it recommends.
if ! dpkg-query -W -f='${Status}' wine64 2>/dev/null | grep -q 'ok installed'; then
  echo "setup: installing wine64"
  [ ${#missing[@]} -gt 0 ] || $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends wine64
fi

# A decimal-comma locale: the tests check that numbers do not follow the user's locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
