#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test; then builds the fuzz targets with clang and libFuzzer and runs each for a bounded
# time (FUZZ_SECONDS, 60 by default; 0 skips fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESTORA_SANITIZE=ON -DVESTORA_BUILD_BENCH=OFF
cmake --build build-test
(cd build-test && ctest --output-on-failure -j2)
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
