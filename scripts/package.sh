#!/usr/bin/env bash
# Installs what is missing, builds a release and makes the Debian package build-deb/vestora_*.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESTORA_BUILD_TESTS=OFF -DVESTORA_BUILD_BENCH=OFF
cmake --build build-deb
cd build-deb
# The packaged program folder is read-only; the last run's copy must be removable.
[ -d _CPack_Packages ] && chmod -R u+w _CPack_Packages
cpack -G DEB
ls "$PWD"/vestora_*.deb
