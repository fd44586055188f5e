#!/usr/bin/env bash
# quick-start.sh - installs what log2tree needs (Debian packages), builds build/log2tree and converts
# the bundled example log in a scratch folder, showing the program's console dialogue and the tree
# summary. The README's first Quick start command.
#
# usage: bash tools/quick-start.sh      (from anywhere; apt-get through sudo unless root)
# CMAKE_BUILD_PARALLEL_LEVEL  build jobs (default: the number of processors)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
. tools/debian-packages.sh

install_debian_packages "${LOG2TREE_BUILD_PACKAGES[@]}"

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# The program reads the log at its compiled-in path, relative on Linux, and writes ./tree.root.
echo "== build/log2tree on examples/TE1AES007.txt"
run=$(mktemp -d "${TMPDIR:-/tmp}/log2tree-example-XXXXXX")
log_dir="$run/C:/Users/Ubrin/Root/Brenmoor"
mkdir -p "$log_dir"
cp examples/TE1AES007.txt "$log_dir/"
status=0
(cd "$run" && "$repo/build/log2tree" </dev/null) || status=$?
if [ "$status" -ne 0 ] || [ ! -s "$run/tree.root" ]; then
  echo "log2tree ended with status $status" >&2
  exit 1
fi
echo "== done: $run/tree.root ($(stat -c %s "$run/tree.root") bytes), from $log_dir/TE1AES007.txt"
