# debian-packages.sh - the Debian packages log2tree and its tests need, and a function that installs
# the missing ones. Sourced by tools/quick-start.sh and tools/run-all-tests.sh (and so by .ci/run).

# What building log2tree needs.
# libisal-dev and libdeflate-dev: deflate (isa-l, and libdeflate for reproducible files); libzstd-dev
# and libxxhash-dev: the RNTuple output's compression and checksums.
LOG2TREE_BUILD_PACKAGES=(cmake g++ make zlib1g-dev libisal-dev libdeflate-dev libfast-float-dev libzstd-dev libxxhash-dev)
# What the whole test suite needs beyond that: GoogleTest (libgtest-dev holds the library,
# googletest only its sources), Node.js and npm for JSROOT, python3 (with python3-xxhash for the
# independent check of RNTuple checksums; xxhash's xxhsum for the same by hand), rsvg-convert for the
# draw tool's PNG and the Liberation fonts its SVG names (they have every glyph it draws, the minus
# sign too), valgrind for tests/run-sanitized.sh, dpkg-shlibdeps (dpkg-dev) and file for CPack's
# .deb and lintian to check it, and what the Windows build needs (tools/windows-build.sh: LOG2TREE_WINDOWS_PACKAGES) and
# wine for its tests; zstd to compress the zstd logs of the input tests.
LOG2TREE_TEST_PACKAGES=(googletest libgtest-dev nodejs npm python3 python3-xxhash xxhash librsvg2-bin fonts-liberation2
                        valgrind dpkg-dev file lintian wine64 wine zstd)
# What tools/windows-build.sh needs: the mingw-w64 cross compilers and their zlib (gzip logs), nasm for isa-l's assembly,
# dpkg-source (dpkg-dev) and xz-utils for the Debian sources of zstd, libdeflate and isa-l, and the
# header-only fast_float and xxhash (the README's Windows section lists the same).
LOG2TREE_WINDOWS_PACKAGES=(cmake make g++-mingw-w64-x86-64 libz-mingw-w64-dev nasm dpkg-dev xz-utils libfast-float-dev libxxhash-dev)

# install_debian_packages PACKAGE... : apt-get installs those that are not installed yet (through
# sudo unless root). Node.js, npm and python3 may come from elsewhere than Debian: a command of that
# name on the PATH counts as installed.
install_debian_packages() {
  local missing=() p
  for p in "$@"; do
    case $p in
      nodejs) command -v node >/dev/null && continue ;;
      npm | python3) command -v "$p" >/dev/null && continue ;;
    esac
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "== installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
