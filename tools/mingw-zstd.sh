#!/usr/bin/env bash
# mingw-zstd.sh - builds a static libzstd for the Windows build (x86_64-w64-mingw32) from Debian's own
# libzstd source package, which Debian builds for Linux only. The source is the host's release's, so
# its zstd is the upstream version of the host's libzstd-dev, with the release's patches (one of them
# fixes the compressor's block splitter): log2tree.exe then writes the Linux program's zstd bytes.
#
# usage: bash tools/mingw-zstd.sh PREFIX     (the cross build looks in BUILD/zstd: use that PREFIX)
#
# Gives PREFIX/include/{zstd,zstd_errors,zdict}.h, PREFIX/share/doc/zstd/LICENSE and PREFIX/lib/libzstd.a (compression and
# decompression, single-threaded, no assembly). The source is fetched with apt-get source from
# deb.debian.org into PREFIX/source (its own package lists there; /etc/apt is not touched) and
# unpacked with dpkg-source (dpkg-dev, xz-utils): a later run finds it there and needs no network,
# and one that finds libzstd.a built does nothing. Needs the mingw-w64 C compiler (it comes with
# g++-mingw-w64-x86-64). Ends with status 1, saying why, when the source can't be had or built.
#
# LOG2TREE_DEBIAN_SUITE  the release whose source is taken (default: this machine's, else bookworm)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: bash tools/mingw-zstd.sh PREFIX" >&2; exit 2; }
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
fail() { echo "mingw-zstd.sh: $*" >&2; exit 1; }

if [ -f "$prefix/lib/libzstd.a" ] && [ -f "$prefix/include/zstd.h" ] && [ -f "$prefix/share/doc/zstd/LICENSE" ]; then
  echo "mingw-zstd.sh: $prefix/lib/libzstd.a is there already"
  exit 0
fi

source_dir=$prefix/source
tree=$source_dir/libzstd
if [ ! -f "$tree/lib/zstd.h" ]; then
  suite=${LOG2TREE_DEBIAN_SUITE:-$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")}
  suite=${suite:-bookworm}
  command -v apt-get >/dev/null || fail "no apt-get to fetch Debian's libzstd source with"
  command -v dpkg-source >/dev/null || fail "no dpkg-source to unpack Debian's libzstd source (Debian: dpkg-dev)"
  rm -rf "$source_dir"
  mkdir -p "$source_dir/apt/lists/partial" "$source_dir/download"
  cat >"$source_dir/apt/deb-src.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  # As root, apt would hand the downloads to its _apt user, which may not write into this folder.
  apt=(apt-get -q -o Dir::Etc::SourceList="$source_dir/apt/deb-src.sources" -o Dir::Etc::SourceParts=/dev/null
       -o Dir::State::Lists="$source_dir/apt/lists" -o Dir::Cache="$source_dir/apt/cache"
       -o APT::Sandbox::User="$(id -un)")
  echo "mingw-zstd.sh: fetching Debian $suite's libzstd source"
  "${apt[@]}" update >"$source_dir/apt/update.log" 2>&1 ||
    { cat "$source_dir/apt/update.log" >&2; fail "apt-get update of $suite's source lists failed"; }
  (cd "$source_dir/download" && "${apt[@]}" source --download-only libzstd) >"$source_dir/apt/source.log" 2>&1 ||
    { cat "$source_dir/apt/source.log" >&2; fail "apt-get source libzstd failed"; }
  dpkg-source -x "$source_dir"/download/libzstd_*.dsc "$tree.new" >"$source_dir/apt/unpack.log" 2>&1 ||
    { cat "$source_dir/apt/unpack.log" >&2; fail "dpkg-source could not unpack the libzstd source"; }
  mv "$tree.new" "$tree"
fi
version=$(sed -n 's/^Version: //p' "$source_dir"/download/libzstd_*.dsc 2>/dev/null || true)
host_version=$(dpkg-query -W -f '${Version}' libzstd-dev 2>/dev/null || true)
if [ -n "$host_version" ] && [ "${version%%+*}" != "${host_version%%+*}" ]; then
  echo "mingw-zstd.sh: warning: libzstd ${version:-of unknown version} for Windows, $host_version on this host:" \
       "log2tree.exe's zstd bytes may differ from the Linux program's" >&2
fi

# The compiler the toolchain file takes (the posix thread model's, where there is one).
cc=$(command -v x86_64-w64-mingw32-gcc-posix || command -v x86_64-w64-mingw32-gcc) ||
  fail "no x86_64-w64-mingw32-gcc (Debian: gcc-mingw-w64-x86-64)"
ar=$(command -v x86_64-w64-mingw32-ar) || fail "no x86_64-w64-mingw32-ar (Debian: binutils-mingw-w64-x86-64)"
echo "mingw-zstd.sh: building libzstd ${version:-?} with $(basename "$cc")"
objects=$prefix/objects
rm -rf "$objects" "$prefix/include" "$prefix/lib"
mkdir -p "$objects"
# zstd's own library flags (lib/libzstd.mk) without its threads, legacy formats and assembly. The
# files' names are unique across the three folders.
flags=(-O3 -DXXH_NAMESPACE=ZSTD_ -DZSTD_LEGACY_SUPPORT=0 -DZSTD_DISABLE_ASM -D__USE_MINGW_ANSI_STDIO)
printf '%s\n' "$tree"/lib/common/*.c "$tree"/lib/compress/*.c "$tree"/lib/decompress/*.c |
  (cd "$objects" && xargs -d '\n' -P "$(nproc)" -n 1 "$cc" "${flags[@]}" -c) || fail "compiling libzstd failed"
mkdir -p "$prefix/include" "$prefix/lib"
"$ar" rcs "$prefix/lib/libzstd.a.new" "$objects"/*.o
cp "$tree"/lib/zstd.h "$tree"/lib/zstd_errors.h "$tree"/lib/zdict.h "$prefix/include/"
# Its BSD licence goes with every copy of the program it is linked into.
mkdir -p "$prefix/share/doc/zstd"
cp "$tree"/LICENSE "$prefix/share/doc/zstd/LICENSE"
mv "$prefix/lib/libzstd.a.new" "$prefix/lib/libzstd.a"
rm -rf "$objects"
echo "mingw-zstd.sh: $prefix/lib/libzstd.a and $prefix/include/zstd.h"
