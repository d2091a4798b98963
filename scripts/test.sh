#!/usr/bin/env bash
# Installs what is missing, builds KLY and runs every test under CTest; then the same tests in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer; then each fuzz target for a short,
# bounded time in a clang build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${KLY_FUZZ_SECONDS:-20}

echo "== build and test (release)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== build and test (address + undefined sanitizers)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKLY_SANITIZE=ON -DKLY_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== fuzz targets (${fuzz_seconds}s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLY_FUZZ=ON \
  -DKLY_TESTS=OFF -DKLY_BENCH=OFF -DKLY_SDL=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
shopt -s nullglob
fuzzers=(build-fuzz/fuzz/fuzz_*)
for f in "${fuzzers[@]}"; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "-- $name"
  (cd "$work" && "$OLDPWD/$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=0 . 2>&1 | tail -n 3)
  rm -rf "$work"
done
echo "== all tests passed"
