#!/bin/sh
# wine-log2tree.sh - runs log2tree.exe under wine so that it finds the log the black-box tests wrote.
#
# usage: WINEPREFIX=... wine-log2tree.sh path/to/log2tree.exe
#
# The tests write the log to ./C:/Users/... in the run's folder, where the Linux build looks for its
# compiled-in path. The Windows build reads the real C:/Users/..., in the wine prefix's drive_c; so the
# log's folder there becomes a link to the run's folder, made afresh for every run. A run without a log
# leaves a dangling link: the program then can't open the log, as when it is missing on Windows.
# Runs must therefore not overlap within one prefix (node:test runs one file's cases one by one).
#
# LOG2TREE_WINE_LOG_PATH  the compiled-in log path (default: the build's default)
# LOG2TREE_WINE           the wine launcher (default: wine)
set -eu

exe=$1
shift
log_path=${LOG2TREE_WINE_LOG_PATH:-C:/Users/Ubrin/Root/Brenmoor/TE1AES007.txt}
: "${WINEPREFIX:?WINEPREFIX must name an initialised wine prefix}"

case $log_path in
  [Cc]:/*) ;;
  *) echo "wine-log2tree.sh: $log_path is not on drive C:" >&2; exit 2 ;;
esac
log_dir=$(dirname "${log_path#?:/}")

# The Windows side matches names without regard to case ("Users" is wine's "users"), so each folder
# is looked up that way before one is made.
wine_dir=$WINEPREFIX/drive_c
rest=$(dirname "$log_dir")
if [ "$rest" != . ]; then
  old_ifs=$IFS
  IFS=/
  for part in $rest; do
    IFS=$old_ifs
    found=$(find "$wine_dir" -mindepth 1 -maxdepth 1 -iname "$part" -print -quit)
    if [ -z "$found" ]; then
      found=$wine_dir/$part
      mkdir "$found"
    fi
    wine_dir=$found
    IFS=/
  done
  IFS=$old_ifs
fi
link=$wine_dir/$(basename "$log_dir")
if [ -e "$link" ] && [ ! -L "$link" ]; then
  echo "wine-log2tree.sh: $link is a real folder; the tests need it as a link" >&2
  exit 2
fi
ln -sfn "$PWD/C:/$log_dir" "$link"

exec "${LOG2TREE_WINE:-wine}" "$exe" "$@"
