#!/usr/bin/env bash
# Installs what is missing, builds KLY and runs every test under CTest; then the same tests in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer; then each fuzz target for a short,
# bounded time in a clang build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
# ccache keeps the three builds below, and the next run's, from compiling the same file twice;
# paths are hashed relative to the checkout, so a fresh clone reuses what an earlier one built.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
fuzz_seconds=${KLY_FUZZ_SECONDS:-20}
passed=0
failed=0
skipped=0

# ctest_run DIR [env...]: runs the tests of a build folder; stops the script on a failure after
# counting, so that the closing line always says what ran.
ctest_run() {
  local dir=$1 log status n_fail n_all n_skip
  shift
  log=$(mktemp)
  set +e
  env "$@" ctest --test-dir "$dir" --output-on-failure -j"$jobs" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  n_fail=$(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  n_all=$(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -n 1)
  n_skip=$(grep -c '(Skipped)$' "$log" || true)
  rm -f "$log"
  skipped=$((skipped + n_skip))
  passed=$((passed + ${n_all:-0} - ${n_fail:-0} - n_skip))
  failed=$((failed + ${n_fail:-0}))
  if [ "$status" -ne 0 ]; then
    echo "tests: $passed passed, $((failed > 0 ? failed : 1)) failed, $skipped skipped"
    exit "$status"
  fi
}

# The web page is built once, before the tests that load it in Chromium (web_page_*).
echo "== web page (emscripten)"
if command -v emcc >/dev/null; then
  KLY_WEB_SKIP_DEPS=1 bash scripts/web.sh build
else
  echo "no emscripten: the web page's tests will be skipped"
fi

echo "== build and test (release)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLY_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build -j"$jobs"
ctest_run build

echo "== build and test (address + undefined sanitizers)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKLY_WERROR=ON -DKLY_SANITIZE=ON -DKLY_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-asan -j"$jobs"
ctest_run build-asan ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== fuzz targets (${fuzz_seconds}s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLY_WERROR=ON -DKLY_FUZZ=ON \
  -DKLY_TESTS=OFF -DKLY_BENCH=OFF -DKLY_SDL=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$jobs"
shopt -s nullglob
fuzzers=(build-fuzz/fuzz/fuzz_*)
for f in "${fuzzers[@]}"; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  # The targets that store notebooks cover so much code per input that libFuzzer's bookkeeping of
  # rare features costs more than the input itself: in a short run they go without it, twice as
  # many inputs. Game files are cut at 256 bytes (a few games of a few moves; longer ones are
  # the tests' part), as each byte costs a replay in four conversions and three imports.
  extra=()
  case $name in
    fuzz_movedb) extra=(-entropic=0) ;;
    fuzz_pgn) extra=(-entropic=0 -max_len=256) ;;
  esac
  echo "-- $name"
  log=$(mktemp)
  set +e
  (cd "$work" && "$OLDPWD/$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=0 ${extra[@]+"${extra[@]}"} . >"$log" 2>&1)
  status=$?
  set -e
  tail -n 3 "$log"
  rm -f "$log"
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    mkdir -p fuzz-findings && cp -r "$work"/crash-* "$work"/timeout-* "$work"/leak-* "$work"/oom-* fuzz-findings/ 2>/dev/null || true
    echo "$name found a fault (inputs kept in fuzz-findings/)"
  else
    passed=$((passed + 1))
  fi
  rm -rf "$work"
done
echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
