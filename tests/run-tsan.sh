#!/usr/bin/env bash
# run-tsan.sh - the test suite built with clang and ThreadSanitizer: the compressor threads of
# implicit multi-threading, and everything else, free of data races.
#
# usage: tests/run-tsan.sh [BUILD_TSAN_DIR] [CMAKE_ARGS...]
#        (default build-tsan/ in the checkout; e.g. tests/run-tsan.sh build-tsan-isal -DROOTIO_DEFLATE=isal)
# Configures BUILD_TSAN_DIR with clang and -fsanitize=thread, builds it and runs ctest there; any
# race report fails the test that triggered it (halt_on_error). Exits non-zero on failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tsan_dir=${1:-$root/build-tsan}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

flags="-fsanitize=thread -fno-omit-frame-pointer -g"
echo "== ThreadSanitizer build (clang) in $tsan_dir"
cmake -S "$root" -B "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOG2TREE_BUILD_BENCH=OFF \
   -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF \
   -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
   -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" "$@"
cmake --build "$tsan_dir" -j "$jobs"
# LOG2TREE_SANITIZED: the black-box fault tests skip what a sanitizer's runtime can't run under
# (a 300 MB address-space limit, a preloaded library), as they do for run-sanitized.sh's build.
LOG2TREE_SANITIZED=1 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
   ctest --test-dir "$tsan_dir" --output-on-failure -j "$jobs"
echo "ThreadSanitizer: no data races"
