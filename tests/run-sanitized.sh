#!/usr/bin/env bash
# run-sanitized.sh - the test suite under AddressSanitizer + UndefinedBehaviorSanitizer, and a full write under valgrind.
#
# usage: tests/run-sanitized.sh [BUILD_ASAN_DIR] [BUILD_VALGRIND_DIR]
#        (defaults build-asan/ and build-valgrind/ in the checkout)
# 1. Configures BUILD_ASAN_DIR with -DLOG2TREE_SANITIZE=ON, builds it and runs ctest there; any
#    sanitizer report fails the test that triggered it (-fno-sanitize-recover, leak check on).
# 2. Builds write_interop_files without sanitizers in BUILD_VALGRIND_DIR and runs it under
#    valgrind --leak-check=full on the 20 000-entry tree of 68 branches and on the tree of every
#    leaf type; a leak or memory error makes valgrind exit 99 and this script fail.
# Exits non-zero on the first failing step.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
asan_dir=${1:-$root/build-asan}
vg_dir=${2:-$root/build-valgrind}
jobs=$(nproc 2>/dev/null || echo 2)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build in $asan_dir"
cmake -S "$root" -B "$asan_dir" -DCMAKE_BUILD_TYPE=Debug -DLOG2TREE_SANITIZE=ON -DLOG2TREE_BUILD_BENCH=OFF
cmake --build "$asan_dir" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --test-dir "$asan_dir" --output-on-failure -j "$jobs"

echo "== valgrind --leak-check=full on full writes ($vg_dir)"
if ! command -v valgrind >/dev/null; then
   echo "valgrind not found (apt-get install valgrind)" >&2
   exit 1
fi
cmake -S "$root" -B "$vg_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOG2TREE_SANITIZE=OFF -DLOG2TREE_BUILD_BENCH=OFF
cmake --build "$vg_dir" -j "$jobs" --target write_interop_files
out=$vg_dir/valgrind-files
mkdir -p "$out"
valgrind --leak-check=full --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
   --error-exitcode=99 --track-origins=yes \
   "$vg_dir/tests/rootio/interop/write_interop_files" "$out" tree1_20000.root types.root texts_long.root unsupported.root
echo "valgrind: no leaks, no memory errors"
