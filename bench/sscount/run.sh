#!/bin/sh
# Times sscount on a generated ct file of about 100 MB against `wc -l` on the
# same file (the cost of just reading it). Prints the ratio as the last line.
# Usage: bench/sscount/run.sh [BIN_DIR]   (default: build/bin)
# With CALLGRIND=1 (and valgrind installed) it also counts the instructions
# sscount executes per line on a tenth of the file, a figure that does not
# depend on the load of the machine.
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/bin}
sscount="$bin/sscount"
[ -x "$sscount" ] || { echo "no sscount in $bin (build first)" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/sscount-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
ct="$tmp/big.ct"

# Structures of 400 bases; partners follow a simple nested pattern that
# changes with the structure number.
# make_ct BYTES FILE
make_ct() {
awk -v target="$1" 'BEGIN {
    n = 400; split("A C G U", letters, " "); size = 0; s = 0
    while (size < target) {
        s++
        line = sprintf("%5d ENERGY = -%d.%d  structure %d", n, 100 + s % 50, s % 10, s)
        print line; size += length(line) + 1
        shift = s % 7
        for (i = 1; i <= n; i++) {
            p = 0
            if (i <= 150 && (i + shift) % 5 != 0) p = n + 1 - i
            else if (i > 250) p = (n + 1 - i <= 150 && (n + 1 - i + shift) % 5 != 0) ? n + 1 - i : 0
            line = sprintf("%5d %s %7d %4d %4d %4d", i, letters[(i * 7 + s) % 4 + 1], i - 1, i + 1, p, i)
            print line; size += length(line) + 1
        }
    }
}' > "$2"
}
make_ct $((100 * 1024 * 1024)) "$ct"
bytes=$(wc -c < "$ct")
echo "ct file: $bytes bytes, $(wc -l < "$ct") lines"

now_ns() { date +%s%N; }
# Best of five runs, in milliseconds (the machine may be busy).
best() {
    b=
    for k in 1 2 3 4 5; do
        t0=$(now_ns)
        "$@" < "$ct" > "$tmp/out"
        t1=$(now_ns)
        t=$(( (t1 - t0) / 1000000 ))
        if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done
    [ "$b" -gt 0 ] || b=1
    echo "$b"
}

wc_ms=$(best wc -l)
ss_ms=$(best "$sscount")
head -1 "$tmp/out" | sed 's/^/sscount structures:/'
if [ "${CALLGRIND:-0}" = 1 ] && command -v valgrind > /dev/null; then
    make_ct $((10 * 1024 * 1024)) "$tmp/small.ct"
    lines=$(wc -l < "$tmp/small.ct")
    valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.out" "$sscount" \
        < "$tmp/small.ct" > /dev/null 2> "$tmp/cg.log"
    refs=$(sed -n 's/.*refs: *//p' "$tmp/cg.log" | tr -d ,)
    awk -v r="$refs" -v l="$lines" 'BEGIN { printf "instructions per line: %.0f\n", r / l }'
fi
echo "wc -l:   $wc_ms ms"
echo "sscount: $ss_ms ms"
awk -v a="$ss_ms" -v b="$wc_ms" 'BEGIN { printf "ratio sscount / wc -l: %.2f\n", a / b }'
