#!/usr/bin/env bash
# mingw-libdeflate.sh - builds a static libdeflate for the Windows build (x86_64-w64-mingw32) from
# Debian's own libdeflate source package, which Debian builds for Linux only. The source is the
# version of the host's libdeflate-dev, so that log2tree.exe deflates with the Linux program's
# libdeflate and, with SOURCE_DATE_EPOCH set, writes its bytes.
#
# usage: bash tools/mingw-libdeflate.sh PREFIX   (the cross build looks in BUILD/libdeflate)
#
# Gives PREFIX/include/libdeflate.h, PREFIX/lib/libdeflate.a and PREFIX/share/doc/libdeflate/LICENSE.
# The source is fetched as tools/mingw-zstd.sh fetches zstd's (tools/mingw-common.sh), into
# PREFIX/source; a run that finds libdeflate.a built does nothing. Ends with status 1, saying why,
# when the source can't be had or built.
set -euo pipefail
. "$(dirname "$0")/mingw-common.sh"
library_prefix mingw-libdeflate.sh "$@"
library_built lib/libdeflate.a include/libdeflate.h share/doc/libdeflate/LICENSE && exit 0
fetch_library libdeflate libdeflate-dev
echo "mingw-libdeflate.sh: building libdeflate ${version:-?} with $(basename "$cc")"
rm -rf "$prefix/include" "$prefix/lib"
# libdeflate's own Makefile, which knows mingw; its x86 code picks its instructions at run time, as
# on Linux.
make -C "$tree" -j"$mingw_jobs" CC="$cc" AR="$ar" libdeflatestatic.lib >"$source_dir/build.log" 2>&1 ||
  { cat "$source_dir/build.log" >&2; fail "building libdeflate failed"; }
mkdir -p "$prefix/include" "$prefix/lib" "$prefix/share/doc/libdeflate"
cp "$tree"/libdeflatestatic.lib "$prefix/lib/libdeflate.a.new" # its Windows name
cp "$tree"/libdeflate.h "$prefix/include/"
# Its MIT licence goes with every copy of the program it is linked into.
cp "$tree"/COPYING "$prefix/share/doc/libdeflate/LICENSE"
mv "$prefix/lib/libdeflate.a.new" "$prefix/lib/libdeflate.a"
echo "mingw-libdeflate.sh: $prefix/lib/libdeflate.a and $prefix/include/libdeflate.h"
