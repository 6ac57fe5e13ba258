#!/bin/sh
# Runs the toolkit's demonstration steps; results go to BUILD/demo/.
# Usage: examples/demo.sh [BUILD]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
out="$build/demo"
rm -rf "$out"
mkdir -p "$out"
export BIN="$build/bin" OUT="$out" EXAMPLES="$here"
for step in "$here"/steps/*.sh; do
    [ -f "$step" ] || continue
    sh "$step"
done
echo
echo "Demo finished. Its files are in $out:"
ls -1 "$out" | sed 's/^/  /'
