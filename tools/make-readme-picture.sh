#!/usr/bin/env bash
# make-readme-picture.sh - regenerates docs/q0_vs_eacc.svg, the README's picture: Q0 against Eacc of the
# bundled example log, on a log-scale y axis, drawn by tools/draw.mjs from the tree build/log2tree writes.
#
# usage: bash tools/make-readme-picture.sh    (after building, e.g. with tools/quick-start.sh; needs
#        node and npm, and installs the tests' pinned JSROOT in tests/jsroot if it is not there)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

[ -x build/log2tree ] || { echo "no build/log2tree: build first (bash tools/quick-start.sh)" >&2; exit 1; }
if [ ! -f tests/jsroot/node_modules/jsroot/package.json ]; then
  (cd tests/jsroot && npm ci --ignore-scripts --omit=optional --no-audit --no-fund)
fi

run=$(mktemp -d "${TMPDIR:-/tmp}/log2tree-picture-XXXXXX")
trap 'rm -rf "$run"' EXIT
# The log named on the command line: whatever default path build/ was configured with.
build/log2tree --no-pause -o "$run/tree.root" examples/TE1AES007.txt </dev/null >/dev/null
node tools/draw.mjs --logy --title "examples/TE1AES007.txt: Q0 against Eacc" "$run/tree.root" "Qo:Eacc" "$run/q0_vs_eacc.svg"
mkdir -p docs
cp "$run/q0_vs_eacc.svg" docs/q0_vs_eacc.svg
echo "docs/q0_vs_eacc.svg written"
