#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; skips what is there.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl1-mesa-dev
  libzint-dev libsqlite3-dev libquazip1-qt6-dev
  fonts-dejavu-core fonts-urw-base35 adwaita-icon-theme
  qt6-translations-l10n
  zbar-tools poppler-utils qpdf dmtx-utils xvfb xauth imagemagick xdotool
  cups printer-driver-cups-pdf
  dpkg-dev file lintian desktop-file-utils
  clang libclang-rt-14-dev
  postgresql libqt6sql6-psql libpq-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
