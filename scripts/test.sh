#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESTORA_SANITIZE=ON -DVESTORA_BUILD_BENCH=OFF
cmake --build build-test
cd build-test
exec ctest --output-on-failure -j2
