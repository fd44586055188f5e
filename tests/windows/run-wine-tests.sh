#!/usr/bin/env bash
# run-wine-tests.sh - cross-builds log2tree.exe and runs its zip package, the black-box tests and the example
# log under wine, all on one wine server.
#
# usage: bash tests/windows/run-wine-tests.sh        (from anywhere; installs nothing)
#
# Needs what tools/windows-build.sh needs (the README's Windows section: the mingw compilers, nasm,
# dpkg-dev, xz-utils and, once, the network for Debian's zstd, libdeflate and isa-l sources), wine64
# (and wine, for the launcher on the PATH), node and npm. The checks against the Linux program need
# the Linux build's program, LOG2TREE_LINUX_EXE (default build/log2tree, which .ci/run builds
# first); without it they are skipped. The repository's path must not hold spaces (the harness
# splits LOG2TREE_CMD at them).
#
# LOG2TREE_WIN_BUILD_DIR  the cross build's folder (default build-win); the wine prefix and the
#                         Windows libraries live in it
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"

build_dir=${LOG2TREE_WIN_BUILD_DIR:-build-win}
case $build_dir in /*) ;; *) build_dir=$repo/$build_dir ;; esac
linux_exe=${LOG2TREE_LINUX_EXE:-$repo/build/log2tree}
start=$SECONDS
step() { echo "== $1 ($((SECONDS - start)) s)"; }

step "cross build and zip in $build_dir"
# tools/windows-build.sh: zstd, libdeflate and isa-l built from Debian's sources (fetched once into
# $build_dir, then kept there), log2tree.exe and its zip, as a user builds them.
bash tools/windows-build.sh "$build_dir"
# What the RNTuple check below expects of log2tree.exe: zstd or zlib only.
if grep -q '^ROOTIO_HAVE_ZSTD:INTERNAL=ON$' "$build_dir/CMakeCache.txt"; then
  export LOG2TREE_WIN_ZSTD=1
else
  echo "the Windows build did not take $build_dir/zstd's libzstd" >&2
  exit 1
fi
exe=$build_dir/log2tree.exe
# Only the system's own DLLs: anything else would have to be shipped beside the program.
check_imports() {
  local dlls dll
  dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  echo "$1 imports: $dlls"
  for dll in $dlls; do
    case $dll in kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | shell32.dll | ws2_32.dll) ;;
      *) echo "$1 needs $dll, which a Windows machine does not have" >&2; exit 1 ;;
    esac
  done
}
check_imports "$exe"

step "wine prefix"
export WINEPREFIX=$build_dir/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no .NET or Gecko installer prompts in a fresh prefix
# Debian's wine package puts `wine` on the PATH; wine64 alone has its launcher in /usr/lib/wine.
find_wine_tool() {
  command -v "$1" 2>/dev/null || { [ -x "/usr/lib/wine/$2" ] && echo "/usr/lib/wine/$2"; } ||
    { echo "no $1 found: install wine64 (and wine)" >&2; exit 1; }
}
LOG2TREE_WINE=${LOG2TREE_WINE:-$(find_wine_tool wine wine64)}
export LOG2TREE_WINE
wineserver=$(find_wine_tool wineserver wineserver)
# A server that an earlier run of this script left behind (killed before its end) would keep this
# one waiting below: the prefix is the suite's own, so it is ended.
"$wineserver" -k >/dev/null 2>&1 || true
# The first start makes the prefix (several seconds); later ones find it.
"$LOG2TREE_WINE" wineboot --init </dev/null >/dev/null 2>&1
"$wineserver" -w
# One wine server for every run below: each run that had to start its own (a server ends a few
# seconds after its last program) spent seconds on it. -p keeps it until -k at the end. Its first
# program starts wine's background services, which live as long as the server and keep the
# standard streams they were given: a run whose output a test reads must not be the one that
# starts them (the test would wait for the end of that output), so a first run with no streams
# does.
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
"$wineserver" -p
"$LOG2TREE_WINE" wineboot </dev/null >/dev/null 2>&1

step "JSROOT"
if [ ! -f tests/jsroot/node_modules/jsroot/package.json ]; then
  (cd tests/jsroot && npm ci --ignore-scripts --omit=optional --no-audit --no-fund)
fi

# How the black-box harness runs the Windows program: through the wrapper that puts the log where the
# program's C: drive has it; wine's cmd prints its own prompt for "pause" (Windows' cmd says
# "Press any key to continue . . . ") and leaves the line open at the end of input; the C runtime
# ends output lines with CR LF.
export LOG2TREE_CMD="$repo/tests/windows/wine-log2tree.sh $exe"
export LOG2TREE_CRLF=1
export LOG2TREE_PAUSE_PROMPT="Press any key to continue... "
export LOG2TREE_PAUSE_ENDS_LINE=0

step "zip package"
# The zip that tools/windows-build.sh made: the program with README.txt, LICENSE.txt and the
# licences of what it links (tests/packaging/windows_zip.test.mjs), unpacked into an empty folder
# and run from there on the example log.
package_dir=$build_dir/package
zip=$(ls "$package_dir"/log2tree-*-win64.zip)
LOG2TREE_WIN_ZIP=$zip LOG2TREE_WIN_BUILD_DIR=$build_dir node --test tests/packaging/windows_zip.test.mjs
mkdir "$package_dir/unpacked"
(cd "$package_dir/unpacked" && cmake -E tar xf "$zip")
top=$(cd "$package_dir/unpacked" && ls)
check_imports "$package_dir/unpacked/$top/log2tree.exe"
example_windows_path=$("$LOG2TREE_WINE" winepath -w "$repo/examples/TE1AES007.txt" 2>/dev/null)
status=0
(cd "$package_dir/unpacked/$top" && "$LOG2TREE_WINE" log2tree.exe --no-pause -o example.root "$example_windows_path" \
   </dev/null >"$package_dir/out.txt" 2>&1) || status=$?
entries=$(node tests/jsroot/dump.mjs "$package_dir/unpacked/$top/example.root" tree1 | node -e \
  'let s = ""; process.stdin.on("data", d => s += d).on("end", () => console.log(JSON.parse(s).tree.entries))') || true
if [ "$status" -ne 0 ] || [ "$entries" != 2800 ]; then
  echo "log2tree.exe from $(basename "$zip") ended with status $status and wrote ${entries:-no tree of} 2800 entries" >&2
  cat "$package_dir/out.txt" >&2
  exit 1
fi
echo "$(basename "$zip"): run from the unpacked folder, a tree of $entries entries"

# node_tests FILE: the black-box tests of FILE against log2tree.exe. A failing file is run once more,
# and only a second failure fails the suite: under load wine now and then fails to start a
# program, such as the `pause` that log2tree.exe runs through cmd (seen once: one prompt of five
# missing), which no Windows does.
node_tests() {
  node --test "$1" && return 0
  echo "== $1 failed under wine; running it once more"
  node --test "$1"
}

step "black-box tests under wine"
node_tests tests/log2tree/blackbox/log2tree.test.mjs

step "deflate libraries under wine"
# isa-l and libdeflate files that JSROOT reads alike, and libdeflate's digest under SOURCE_DATE_EPOCH.
node_tests tests/log2tree/blackbox/deflate.test.mjs

step "command line under wine"
# A LOG and outputs with spaces and a drive letter (wine's Z: is the Unix root), --no-pause without a
# single prompt, the refusals, and an output that names the log in other letter case.
LOG2TREE_ABSOLUTE_PREFIX=Z: LOG2TREE_CASE_INSENSITIVE=1 node_tests tests/log2tree/blackbox/command_line.test.mjs

step "messages, warnings, --strict, --quiet and standard input under wine"
node_tests tests/log2tree/blackbox/reporting.test.mjs

step "example log under wine and on Linux"
if [ -x "$linux_exe" ]; then
  node tests/windows/compare_example.mjs examples/TE1AES007.txt "$linux_exe"
else
  echo "skipped: no Linux build at $linux_exe"
fi

step "the Linux program's bytes under wine"
if [ -x "$linux_exe" ]; then
  node tests/windows/compare_bytes.mjs "$linux_exe"
else
  echo "skipped: no Linux build at $linux_exe"
fi

step "RNTuple under wine"
if [ -x "$linux_exe" ]; then
  # The checksum check needs Python's xxhash module: Debian's python3 has it (python3-xxhash) when
  # the python3 found first (a pyenv, say) does not.
  python=${LOG2TREE_PYTHON:-python3}
  "$python" -c 'import xxhash' 2>/dev/null || python=/usr/bin/python3
  LOG2TREE_PYTHON=$python LOG2TREE_RNTUPLE_CHECK=$repo/tests/rntuple/rntuple_check.py \
    node tests/windows/compare_rntuple.mjs examples/TE1AES007.txt "$linux_exe"
else
  echo "skipped: no Linux build at $linux_exe"
fi

step "shared open under wine"
# A logger that holds the log open for writing, sharing it, must not keep the converter out; one that
# shares nothing must (status 8, no tree.root).
x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -Werror -static -o "$build_dir/hold_log_open.exe" \
  tests/windows/hold_log_open.cpp
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/log2tree-wine-XXXXXX")
trap 'rm -rf "$run_dir"; "$wineserver" -k >/dev/null 2>&1 || true' EXIT
log_path=${LOG2TREE_WINE_LOG_PATH:-C:/Users/Ubrin/Root/Brenmoor/TE1AES007.txt}
mkdir -p "$run_dir/$(dirname "$log_path")"
cp examples/TE1AES007.txt "$run_dir/$log_path"
exe_windows_path=$("$LOG2TREE_WINE" winepath -w "$exe" 2>/dev/null)
hold() {
  (cd "$run_dir" && rm -f tree.root &&
   "$repo/tests/windows/wine-log2tree.sh" "$build_dir/hold_log_open.exe" \
     "$1" "$log_path" "$exe_windows_path" </dev/null >"$run_dir/out.txt" 2>&1)
}
status=0; hold read-write || status=$?
if [ "$status" -ne 0 ] || ! grep -aq '^End of File' "$run_dir/out.txt" || [ ! -f "$run_dir/tree.root" ]; then
  echo "log2tree.exe did not read a log held open with read-write sharing (status $status)" >&2
  cat "$run_dir/out.txt" >&2
  exit 1
fi
status=0; hold none || status=$?
if [ "$status" -ne 8 ] || [ -e "$run_dir/tree.root" ]; then
  echo "log2tree.exe opened a log whose holder shares nothing (status $status, want 8)" >&2
  cat "$run_dir/out.txt" >&2
  exit 1
fi
echo "shared open: read-write holder -> status 0, holder sharing nothing -> status 8"

step "atomic replacement under wine"
# An earlier tree.root is replaced by the new file as a whole (MoveFileExW), and no temporary file stays.
rm -rf "$run_dir/tree.root" "$run_dir"/.tree.root.*.part
printf 'an earlier tree.root\n' >"$run_dir/tree.root"
status=0
(cd "$run_dir" && "$repo/tests/windows/wine-log2tree.sh" "$exe" </dev/null >"$run_dir/out.txt" 2>&1) || status=$?
left=$(cd "$run_dir" && ls -A | grep '\.part$' || true)
if [ "$status" -ne 0 ] || [ "$(head -c 4 "$run_dir/tree.root")" != root ] || [ -n "$left" ]; then
  echo "log2tree.exe did not replace an earlier tree.root (status $status, left behind: ${left:-nothing})" >&2
  cat "$run_dir/out.txt" >&2
  exit 1
fi
entries=$(node tests/jsroot/dump.mjs "$run_dir/tree.root" tree1 | node -e \
  'let s = ""; process.stdin.on("data", d => s += d).on("end", () => console.log(JSON.parse(s).tree.entries))')
if [ "$entries" != 2800 ]; then
  echo "JSROOT reads $entries entries from the replaced tree.root, not 2800" >&2
  exit 1
fi
echo "atomic replacement: the earlier tree.root replaced by a whole tree of $entries entries, no .part file left"

step "done"
