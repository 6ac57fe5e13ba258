#!/bin/sh
# Demo step: foldeval on the bundled structures, one with a pseudoknot.
set -e
dir="$OUT/foldeval"
mkdir -p "$dir"
cp "$EXAMPLES/../data/dataS_G.rna" "$dir/"
cd "$dir"
for name in pseudoknot hairpins; do
    cp "$EXAMPLES/data/foldeval/$name.txt" .
    # foldeval ends with status 1 on success and 0 on an error stop.
    status=0
    "$BIN/foldeval" "$name.txt" > "$name.out" || status=$?
    if [ "$status" -ne 1 ] || ! grep -q '^Total Energy' "$name.out"; then
        echo "foldeval failed on $name.txt:" >&2
        cat "$name.out" >&2
        exit 1
    fi
    echo "foldeval $name.txt: $(grep '^Total Energy' "$name.out")"
done
echo "foldeval: structures and results in $dir"
