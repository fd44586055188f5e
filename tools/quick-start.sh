#!/usr/bin/env bash
# quick-start.sh - installs what log2tree needs (Debian packages), builds the program build/log2tree
# (that target alone) and converts the bundled example log, named on the command line, into a
# scratch folder, showing the program's console dialogue and the tree summary; the last line says
# where the tree is. The README's first Quick start command.
#
# usage: bash tools/quick-start.sh      (from anywhere; apt-get through sudo unless root)
# CMAKE_BUILD_PARALLEL_LEVEL  build jobs (default: the number of processors)
# LOG2TREE_BUILD_DIR          the build folder (default build, in the checkout)
# LOG2TREE_INSTALL_PACKAGES   0: install nothing, take what is there
#
# An earlier configure of the build folder keeps its options (another compiled-in log path, say):
# the example is named on the command line, so the compiled-in path does not matter, and the
# options this script relies on are given here.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
. tools/debian-packages.sh
build_dir=${LOG2TREE_BUILD_DIR:-build}

if [ "${LOG2TREE_INSTALL_PACKAGES:-1}" != 0 ]; then
  install_debian_packages "${LOG2TREE_BUILD_PACKAGES[@]}"
fi

echo "== build $build_dir/log2tree"
# A build folder configured for the whole suite may require test tools that a machine set up by
# this script lacks: the program alone needs none of them.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DLOG2TREE_REQUIRE_ALL_TESTS=OFF
cmake --build "$build_dir" --target log2tree -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

echo "== $build_dir/log2tree examples/TE1AES007.txt"
run=$(mktemp -d "${TMPDIR:-/tmp}/log2tree-example-XXXXXX")
status=0
"$build_dir/log2tree" --no-pause -o "$run/tree.root" examples/TE1AES007.txt </dev/null || status=$?
if [ "$status" -ne 0 ] || [ ! -s "$run/tree.root" ]; then
  echo "log2tree ended with status $status" >&2
  exit 1
fi
echo "== done: the tree of examples/TE1AES007.txt is in $run/tree.root ($(stat -c %s "$run/tree.root") bytes)"
