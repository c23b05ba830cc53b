#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on its default base.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESTORA_BUILD_TESTS=OFF -DVESTORA_BUILD_BENCH=OFF
cmake --build build
exec build/bin/vestora "$@"
