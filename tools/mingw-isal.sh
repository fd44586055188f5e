#!/usr/bin/env bash
# mingw-isal.sh - builds a static isa-l (its igzip deflate and the crc code it needs) for the Windows
# build (x86_64-w64-mingw32) from Debian's own libisal source package, which Debian builds for
# Linux only: isa-l's own Makefile.unx with arch=mingw, its assembly through nasm. log2tree.exe
# then deflates with isa-l as the Linux program does, and with libdeflate under SOURCE_DATE_EPOCH.
#
# usage: bash tools/mingw-isal.sh PREFIX   (the cross build looks in BUILD/isal)
#
# Gives PREFIX/include/isa-l/*.h, PREFIX/lib/libisal.a and PREFIX/share/doc/isa-l/LICENSE. The
# source is fetched as tools/mingw-zstd.sh fetches zstd's (tools/mingw-common.sh), into
# PREFIX/source; a run that finds libisal.a built does nothing. Needs nasm and make. Ends with
# status 1, saying why, when the source can't be had or built.
set -euo pipefail
. "$(dirname "$0")/mingw-common.sh"
library_prefix mingw-isal.sh "$@"
library_built lib/libisal.a include/isa-l/igzip_lib.h share/doc/isa-l/LICENSE && exit 0
fetch_library libisal libisal-dev
nasm=$(command -v nasm) || fail "no nasm to assemble isa-l's code (Debian: nasm)"
echo "mingw-isal.sh: building isa-l ${version:-?} with $(basename "$cc") and nasm"
rm -rf "$prefix/include" "$prefix/lib"
# igzip alone (crc comes with it); have_threads: its programs' check, which a library build skips.
make -C "$tree" -f Makefile.unx -j"$mingw_jobs" arch=mingw host_cpu=x86_64 units=igzip have_threads=n \
     CC="$cc" AR="$ar" AS="$nasm" lib >"$source_dir/build.log" 2>&1 ||
  { cat "$source_dir/build.log" >&2; fail "building isa-l failed"; }
mkdir -p "$prefix/include/isa-l" "$prefix/lib" "$prefix/share/doc/isa-l"
cp "$tree"/include/*.h "$prefix/include/isa-l/"
# Its BSD licence goes with every copy of the program it is linked into.
cp "$tree"/LICENSE "$prefix/share/doc/isa-l/LICENSE"
cp "$tree"/bin/isa-l.a "$prefix/lib/libisal.a.new"
mv "$prefix/lib/libisal.a.new" "$prefix/lib/libisal.a"
echo "mingw-isal.sh: $prefix/lib/libisal.a and $prefix/include/isa-l/igzip_lib.h"
