#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz and runs each for the given seconds (default 60) from its seed corpus in
# fuzz/corpus/<target>/. New inputs go to build-fuzz/corpus/<target>/, a crash to
# build-fuzz/crashes/<target>/; a crash fails the run: add its input to the target's corpus
# folder, so CTest replays it from then on, and fix the fault.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
[ "$seconds" -gt 0 ] || exit 0
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVESTORA_FUZZ=ON -DVESTORA_BUILD_TESTS=OFF \
  -DVESTORA_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build build-fuzz --target fuzz_all
failed=0
# The settings targets write their input to a file for each run: keep that in memory.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
while IFS='=' read -r target corpus; do
  [ -n "$target" ] || continue
  if [ $# -gt 0 ] && [[ ! " $* " =~ " $target " ]]; then continue; fi
  work=build-fuzz/corpus/$target
  crashes=build-fuzz/crashes/$target/
  mkdir -p "$work" "$crashes"
  echo "== $target: ${seconds} s"
  if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
      build-fuzz/fuzzbin/"$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
      -max_len=8192 -print_final_stats=1 -artifact_prefix="$crashes" "$work" "$corpus" \
      2>build-fuzz/"$target".log; then
    tail -n 60 build-fuzz/"$target".log
    echo "== $target: FAILED (input in $crashes)"
    failed=1
  else
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' build-fuzz/"$target".log || true
  fi
done < build-fuzz/fuzz-targets.txt
exit $failed
