#!/bin/sh
# Times sscount against `wc -l` (the cost of just reading the file) on two
# generated ct files: 400-base structures in about 100 MB of 31-byte lines,
# and 300-base structures in about 50 MB of 35-byte lines (wider columns).
# Prints a ratio per file; the goal is at most 3 for both. The machine may be
# busy: each figure is the best of five runs.
# Usage: bench/sscount/run.sh [BIN_DIR]   (default: build/bin)
# With CALLGRIND=1 (and valgrind installed) it also counts the instructions
# sscount executes per line on a tenth of the first file, a figure that does
# not depend on the load of the machine.
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/bin}
sscount="$bin/sscount"
[ -x "$sscount" ] || { echo "no sscount in $bin (build first)" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/sscount-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM

# Structures of N bases; partners follow a simple nested pattern that changes
# with the structure number; each base line is printed with FORMAT.
# make_ct BYTES N FORMAT FILE
make_ct() {
awk -v target="$1" -v n="$2" -v fmt="$3" 'BEGIN {
    split("A C G U", letters, " "); size = 0; s = 0
    outer = int(n * 3 / 8); inner = n - outer
    while (size < target) {
        s++
        line = sprintf("%5d ENERGY = -%d.%d  structure %d", n, 100 + s % 50, s % 10, s)
        print line; size += length(line) + 1
        shift = s % 7
        for (i = 1; i <= n; i++) {
            p = 0
            if (i <= outer && (i + shift) % 5 != 0) p = n + 1 - i
            else if (i > inner) p = (n + 1 - i <= outer && (n + 1 - i + shift) % 5 != 0) ? n + 1 - i : 0
            line = sprintf(fmt, i, letters[(i * 7 + s) % 4 + 1], i - 1, i + 1, p, i)
            print line; size += length(line) + 1
        }
    }
}' > "$4"
}

now_ns() { date +%s%N; }
# Best of five runs on FILE, in milliseconds.
# best FILE COMMAND...
best() {
    f=$1; shift
    b=
    for k in 1 2 3 4 5; do
        t0=$(now_ns)
        "$@" < "$f" > "$tmp/out"
        t1=$(now_ns)
        t=$(( (t1 - t0) / 1000000 ))
        if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done
    [ "$b" -gt 0 ] || b=1
    echo "$b"
}

# measure NAME FILE
measure() {
    echo "$1: $(wc -c < "$2") bytes, $(wc -l < "$2") lines"
    wc_ms=$(best "$2" wc -l)
    ss_ms=$(best "$2" "$sscount")
    head -1 "$tmp/out" | sed 's/^/  sscount structures:/'
    echo "  wc -l:   $wc_ms ms"
    echo "  sscount: $ss_ms ms"
    awk -v a="$ss_ms" -v b="$wc_ms" -v name="$1" \
        'BEGIN { printf "  ratio sscount / wc -l (%s): %.2f\n", name, a / b }'
}

make_ct $((100 * 1024 * 1024)) 400 "%5d %s %7d %4d %4d %4d" "$tmp/long.ct"
measure "31-byte lines" "$tmp/long.ct"
rm -f "$tmp/long.ct"
make_ct $((50 * 1024 * 1024)) 300 "%5d %s %7d %5d %5d %6d" "$tmp/short.ct"
measure "35-byte lines" "$tmp/short.ct"
rm -f "$tmp/short.ct"

if [ "${CALLGRIND:-0}" = 1 ] && command -v valgrind > /dev/null; then
    make_ct $((10 * 1024 * 1024)) 400 "%5d %s %7d %4d %4d %4d" "$tmp/small.ct"
    lines=$(wc -l < "$tmp/small.ct")
    valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.out" "$sscount" \
        < "$tmp/small.ct" > /dev/null 2> "$tmp/cg.log"
    refs=$(sed -n 's/.*refs: *//p' "$tmp/cg.log" | tr -d ,)
    awk -v r="$refs" -v l="$lines" 'BEGIN { printf "instructions per line: %.0f\n", r / l }'
fi
