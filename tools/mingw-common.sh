# mingw-common.sh - sourced by tools/mingw-*.sh, which build static Windows (x86_64-w64-mingw32)
# libraries from Debian's own source packages: fetch_debian_source fetches one with apt-get source
# through this machine's apt configuration, mingw_toolchain finds the cross compiler.
#
# The archive and suites are this machine's: every Debian `deb` entry of its apt sources (as
# `apt-get indextargets` lists them, so a local mirror or proxy is used as configured), taken as
# `deb-src` entries. The source lists live in the caller's folder: /etc/apt is not touched, and
# apt's keys are the machine's own. The version is the one this machine has installed of the
# binary package named, so that the library built matches the host's (and writes its bytes).
#
# LOG2TREE_DEBIAN_MIRROR  an archive to take instead (an http:// or https:// URL of a Debian archive)
# LOG2TREE_DEBIAN_SUITE   the suites to take (blank-separated), default all that the machine has
#                         (with LOG2TREE_DEBIAN_MIRROR: this release's codename)
# CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: the number of processors)

# debian_source_entries: the deb-src entries (deb822) on standard output; status 1 when there are none.
debian_source_entries() {
  local site suite component entries=
  if [ -n "${LOG2TREE_DEBIAN_MIRROR:-}" ]; then
    local suites=${LOG2TREE_DEBIAN_SUITE:-$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")}
    [ -n "$suites" ] || return 1
    entries=$(for suite in $suites; do echo "$LOG2TREE_DEBIAN_MIRROR $suite main"; done)
  else
    entries=$(apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' \
                'Origin: Debian' 2>/dev/null | sort -u)
    if [ -n "${LOG2TREE_DEBIAN_SUITE:-}" ]; then
      entries=$(echo "$entries" | while read -r site suite component; do
        case " $LOG2TREE_DEBIAN_SUITE " in *" $suite "*) echo "$site $suite $component" ;; esac
      done)
    fi
  fi
  [ -n "$entries" ] || return 1
  echo "$entries" | while read -r site suite component; do
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n\n' "$site" "$suite" "$component"
  done
}

# fetch_debian_source SOURCE BINARY DIR: Debian's SOURCE package, at the version of this machine's
# BINARY package where it is installed (else the newest), unpacked into DIR/SOURCE. Its lists and
# downloads go to DIR/apt and DIR/download. A DIR/SOURCE already there is kept (no network).
# Prints why and returns 1 when the source can't be had.
fetch_debian_source() {
  local source=$1 binary=$2 dir=$3
  local tree=$dir/$source
  [ -d "$tree" ] && return 0
  command -v apt-get >/dev/null || { echo "no apt-get to fetch Debian's $source source with" >&2; return 1; }
  command -v dpkg-source >/dev/null ||
    { echo "no dpkg-source to unpack Debian's $source source (Debian: dpkg-dev)" >&2; return 1; }
  rm -rf "$dir/apt" "$dir/download"
  mkdir -p "$dir/apt/lists/partial" "$dir/download"
  debian_source_entries >"$dir/apt/deb-src.sources" ||
    { echo "no Debian archive in this machine's apt sources (set LOG2TREE_DEBIAN_MIRROR)" >&2; return 1; }
  # As root, apt would hand the downloads to its _apt user, which may not write into this folder.
  local apt=(apt-get -q -o Dir::Etc::SourceList="$dir/apt/deb-src.sources" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache"
             -o APT::Sandbox::User="$(id -un)")
  local version want=$source
  version=$(dpkg-query -W -f '${source:Version}' "$binary" 2>/dev/null || true)
  [ -n "$version" ] && want=$source=$version
  echo "fetching Debian's source $want"
  "${apt[@]}" update >"$dir/apt/update.log" 2>&1 ||
    { cat "$dir/apt/update.log" >&2; echo "apt-get update of the source lists failed" >&2; return 1; }
  (cd "$dir/download" && "${apt[@]}" source --download-only "$want") >"$dir/apt/source.log" 2>&1 ||
    { cat "$dir/apt/source.log" >&2; echo "apt-get source $want failed" >&2; return 1; }
  dpkg-source -x "$dir"/download/"${source}"_*.dsc "$tree.new" >"$dir/apt/unpack.log" 2>&1 ||
    { cat "$dir/apt/unpack.log" >&2; echo "dpkg-source could not unpack the $source source" >&2; return 1; }
  mv "$tree.new" "$tree"
}

mingw_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# mingw_toolchain: sets cc and ar to the mingw-w64 C compiler that cmake/mingw-w64.cmake takes (the
# posix thread model's, where there is one) and its archiver; returns 1, saying why, without them.
mingw_toolchain() {
  cc=$(command -v x86_64-w64-mingw32-gcc-posix || command -v x86_64-w64-mingw32-gcc) ||
    { echo "no x86_64-w64-mingw32-gcc (Debian: gcc-mingw-w64-x86-64)" >&2; return 1; }
  ar=$(command -v x86_64-w64-mingw32-ar) ||
    { echo "no x86_64-w64-mingw32-ar (Debian: binutils-mingw-w64-x86-64)" >&2; return 1; }
}

# The start of a library script, which takes one argument, PREFIX:
#   library_prefix SCRIPT ARG...      checks the usage, makes PREFIX and sets prefix; fail() then
#                                     ends the script with status 1, naming it
#   library_built LIBRARY FILE...     true, saying so, when LIBRARY and every FILE (paths under
#                                     PREFIX) are there from an earlier run
#   fetch_library SOURCE BINARY       the source unpacked under PREFIX/source (fetch_debian_source):
#                                     sets source_dir, tree (the unpacked source) and version, and
#                                     finds the cross compiler (mingw_toolchain)
library_prefix() {
  script_name=$1
  shift
  [ $# -eq 1 ] || { echo "usage: bash tools/$script_name PREFIX" >&2; exit 2; }
  mkdir -p "$1"
  prefix=$(cd "$1" && pwd)
}
fail() { echo "$script_name: $*" >&2; exit 1; }
library_built() {
  local file
  for file in "$@"; do
    [ -f "$prefix/$file" ] || return 1
  done
  echo "$script_name: $prefix/$1 is there already"
}
fetch_library() {
  source_dir=$prefix/source
  tree=$source_dir/$1
  fetch_debian_source "$1" "$2" "$source_dir" || fail "no $1 source"
  version=$(sed -n 's/^Version: //p' "$source_dir"/download/"$1"_*.dsc 2>/dev/null || true)
  mingw_toolchain || fail "no cross compiler"
}
