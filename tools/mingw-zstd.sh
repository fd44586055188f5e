#!/usr/bin/env bash
# mingw-zstd.sh - builds a static libzstd for the Windows build (x86_64-w64-mingw32) from Debian's own
# libzstd source package, which Debian builds for Linux only. The source is the host's: the version
# of its libzstd-dev, with the release's patches (one of them fixes the compressor's block
# splitter), so that log2tree.exe writes the Linux program's zstd bytes.
#
# usage: bash tools/mingw-zstd.sh PREFIX     (the cross build looks in BUILD/zstd: use that PREFIX)
#
# Gives PREFIX/include/{zstd,zstd_errors,zdict}.h, PREFIX/share/doc/zstd/LICENSE and PREFIX/lib/libzstd.a
# (compression and decompression, single-threaded, no assembly). The source is fetched with apt-get
# source through this machine's apt sources into PREFIX/source (tools/mingw-common.sh: its own
# package lists, /etc/apt untouched; LOG2TREE_DEBIAN_MIRROR and LOG2TREE_DEBIAN_SUITE override) and
# unpacked with dpkg-source (dpkg-dev, xz-utils): a later run finds it there and needs no network,
# and one that finds libzstd.a built does nothing. Needs the mingw-w64 C compiler (it comes with
# g++-mingw-w64-x86-64). Ends with status 1, saying why, when the source can't be had or built.
set -euo pipefail
. "$(dirname "$0")/mingw-common.sh"
library_prefix mingw-zstd.sh "$@"
library_built lib/libzstd.a include/zstd.h share/doc/zstd/LICENSE && exit 0
fetch_library libzstd libzstd-dev
echo "mingw-zstd.sh: building libzstd ${version:-?} with $(basename "$cc")"
objects=$prefix/objects
rm -rf "$objects" "$prefix/include" "$prefix/lib"
mkdir -p "$objects"
# zstd's own library flags (lib/libzstd.mk) without its threads, legacy formats and assembly. The
# files' names are unique across the three folders.
flags=(-O3 -DXXH_NAMESPACE=ZSTD_ -DZSTD_LEGACY_SUPPORT=0 -DZSTD_DISABLE_ASM -D__USE_MINGW_ANSI_STDIO)
printf '%s\n' "$tree"/lib/common/*.c "$tree"/lib/compress/*.c "$tree"/lib/decompress/*.c |
  (cd "$objects" && xargs -d '\n' -P "$mingw_jobs" -n 1 "$cc" "${flags[@]}" -c) || fail "compiling libzstd failed"
mkdir -p "$prefix/include" "$prefix/lib"
"$ar" rcs "$prefix/lib/libzstd.a.new" "$objects"/*.o
cp "$tree"/lib/zstd.h "$tree"/lib/zstd_errors.h "$tree"/lib/zdict.h "$prefix/include/"
# Its BSD licence goes with every copy of the program it is linked into.
mkdir -p "$prefix/share/doc/zstd"
cp "$tree"/LICENSE "$prefix/share/doc/zstd/LICENSE"
mv "$prefix/lib/libzstd.a.new" "$prefix/lib/libzstd.a"
rm -rf "$objects"
echo "mingw-zstd.sh: $prefix/lib/libzstd.a and $prefix/include/zstd.h"
