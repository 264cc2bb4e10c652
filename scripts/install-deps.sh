#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tavero need. Safe to run again:
# packages already installed are skipped. Works as root, or through sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev
  libavcodec-extra
  libgtest-dev libgmock-dev
  ffmpeg xvfb xauth time jq python3 mediainfo
  dvdauthor vcdimager mkvtoolnix
  clang libclang-rt-14-dev clang-format
  dpkg-dev file desktop-file-utils appstream man-db
  xdotool openbox dbus-daemon dbus-bin at-spi2-core python3-pyatspi gir1.2-atspi-2.0
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
