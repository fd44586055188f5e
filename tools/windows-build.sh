#!/usr/bin/env bash
# windows-build.sh - the Windows program in one command: builds static mingw libraries of zstd,
# libdeflate and isa-l from Debian's own source packages (tools/mingw-*.sh), cross-builds
# log2tree.exe with them and makes its zip, all in DIR.
#
# usage: bash tools/windows-build.sh DIR    (from anywhere; installs nothing)
#
# Gives DIR/log2tree.exe and DIR/package/log2tree-VERSION-win64.zip. The sources are fetched once,
# through this machine's apt sources (LOG2TREE_DEBIAN_MIRROR and LOG2TREE_DEBIAN_SUITE override;
# see tools/mingw-common.sh), into DIR/zstd, DIR/libdeflate and DIR/isal, where a later run finds
# them and needs no network. Needs what the README's Windows section lists. Ends with status 1,
# saying why, when a library can't be had or the build fails.
# CMAKE_BUILD_PARALLEL_LEVEL  build jobs (default: the number of processors)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: bash tools/windows-build.sh DIR" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
dir=$(cd "$1" && pwd)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

for lib in zstd libdeflate isal; do
  bash "$repo/tools/mingw-$lib.sh" "$dir/$lib"
done
cmake -S "$repo" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
cmake --build "$dir" -j "$jobs"
rm -rf "$dir/package"
(cd "$dir" && cpack -G ZIP -B "$dir/package" >/dev/null)
echo "windows-build.sh: $dir/log2tree.exe and $(ls "$dir"/package/log2tree-*-win64.zip)"
