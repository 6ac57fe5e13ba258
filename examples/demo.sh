#!/bin/sh
# Runs the toolkit's demonstration steps (examples/steps/*.sh, in order); the
# results go to BUILD/demo/, whose files are named at the end.
# Usage: examples/demo.sh [BUILD]   (BUILD holds the programs in bin/)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
if [ ! -d "$build/bin" ]; then
    echo "demo: $build/bin does not exist; build the programs first (make demo does)" >&2
    exit 1
fi
out="$build/demo"
rm -rf "$out"
mkdir -p "$out"
export BIN="$build/bin" OUT="$out" EXAMPLES="$here"
for step in "$here"/steps/*.sh; do
    [ -f "$step" ] || continue
    if ! sh "$step"; then
        echo "demo: step $(basename "$step") failed" >&2
        exit 1
    fi
    echo
done
echo "Demo finished. Its files are in $out:"
(cd "$out" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | sed 's/^/  /')
