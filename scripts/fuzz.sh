#!/usr/bin/env bash
# Builds every fuzz target with clang, libFuzzer, ASan and UBSan, and runs each for the given
# number of seconds (default 60) on its seed corpus. Fails on any finding.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/deps.sh
CC=clang-16 CXX=clang++-16 BUILD_DIR=build-fuzz \
  CMAKE_ARGS="-DCARVOK_FUZZ=ON -DCARVOK_BENCH=OFF" scripts/build.sh --target fuzzers

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
targets=$(sed -n 's/^set(CARVOK_FUZZ_TARGETS \(.*\))$/\1/p' fuzz/CMakeLists.txt)
[ -n "$targets" ] || { echo "no fuzz targets found in fuzz/CMakeLists.txt"; exit 1; }
for target in $targets; do
  # Absolute: romFuzz changes its working directory (the extraction writes below it).
  work=$PWD/build-fuzz/run/$target
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/findings"
  [ -d "fuzz/corpus/$target" ] && cp -r "fuzz/corpus/$target/." "$work/corpus/"
  echo "== $target ($seconds s)"
  if ! build-fuzz/$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -artifact_prefix="$work/findings/" -print_final_stats=1 \
      "$work/corpus" > "$work/log" 2>&1; then
    echo "FINDING in $target:"; tail -40 "$work/log"; status=1
  else
    grep -aE "stat::number_of_executed_units|stat::average_exec_per_sec|cov:" "$work/log" | tail -3
  fi
done
exit $status
