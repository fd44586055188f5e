#!/usr/bin/env bash
# run-all-tests.sh - installs what the tests need (Debian packages) and runs the whole suite: ctest of
# the Release build (isa-l, and libdeflate under SOURCE_DATE_EPOCH), ctest of a build that deflates
# with libdeflate alone (as a platform without isa-l does), and the Windows build under wine. A
# missing test dependency fails the run (LOG2TREE_REQUIRE_ALL_TESTS) instead of leaving tests out.
# ctest stops starting tests after the first failure, so that a fault that makes every test hang
# (a deadlock in the pool) ends the run within the longest test's time limit, not the sum of them
# (100 s here, against over three minutes). The README's second Quick start command; CI (.ci/run)
# runs it too.
#
# usage: bash tools/run-all-tests.sh    (from anywhere; apt-get through sudo unless root)
# CMAKE_BUILD_PARALLEL_LEVEL  build and test jobs (default: the number of processors)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
. tools/debian-packages.sh

install_debian_packages "${LOG2TREE_BUILD_PACKAGES[@]}" "${LOG2TREE_TEST_PACKAGES[@]}" "${LOG2TREE_WINDOWS_PACKAGES[@]}"

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
start=$SECONDS
step() { echo "== $1 ($((SECONDS - start)) s)"; }

step "Release build and its tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLOG2TREE_REQUIRE_ALL_TESTS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --stop-on-failure -j "$jobs"

step "the same suite deflating with libdeflate alone"
cmake -S . -B build-libdeflate -DCMAKE_BUILD_TYPE=Release -DROOTIO_DEFLATE=libdeflate -DLOG2TREE_BUILD_BENCH=OFF \
      -DLOG2TREE_REQUIRE_ALL_TESTS=ON
cmake --build build-libdeflate -j "$jobs"
ctest --test-dir build-libdeflate --output-on-failure --stop-on-failure -j "$jobs"

step "the Windows build under wine"
LOG2TREE_REQUIRE_ALL_TESTS=ON bash tests/windows/run-wine-tests.sh

step "all tests passed"
