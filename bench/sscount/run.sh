#!/bin/sh
# Times sscount against `wc -l` (the cost of just reading the file) on two
# generated ct files: 400-base structures in about 100 MB of 31-byte lines,
# and 300-base structures in about 50 MB of 35-byte lines (wider columns).
# Prints ratios per file; the goal is at most 3 for both. The machine may be
# busy: each time is the best of RUNS runs (default 7), and the ratio is given
# both of the best times and as the median of rounds that time the two
# commands one right after the other.
# Usage: bench/sscount/run.sh [BIN_DIR]   (default: build/bin)
# With CALLGRIND=1 (and valgrind installed) it also counts the instructions
# sscount executes per line on a tenth of each file, a figure that does not
# depend on the load of the machine.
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
# Milliseconds of one run of COMMAND on FILE.
# run_ms FILE COMMAND...
run_ms() {
    f=$1; shift
    t0=$(now_ns)
    "$@" < "$f" > "$tmp/out"
    t1=$(now_ns)
    echo $(( (t1 - t0) / 1000000 ))
}

# measure NAME FILE: RUNS (default 7) rounds of one `wc -l` and one sscount
# right after it; the best time of each and, as the figure least disturbed
# by other work on the machine, the median of the ratios within a round.
measure() {
    echo "$1: $(wc -c < "$2") bytes, $(wc -l < "$2") lines"
    wc_best= ss_best= ratios=
    k=0
    while [ "$k" -lt "${RUNS:-7}" ]; do
        w=$(run_ms "$2" wc -l)
        s=$(run_ms "$2" "$sscount")
        [ "$w" -gt 0 ] || w=1
        if [ -z "$wc_best" ] || [ "$w" -lt "$wc_best" ]; then wc_best=$w; fi
        if [ -z "$ss_best" ] || [ "$s" -lt "$ss_best" ]; then ss_best=$s; fi
        ratios="$ratios $(awk -v a="$s" -v b="$w" 'BEGIN { printf "%.3f", a / b }')"
        k=$((k + 1))
    done
    head -1 "$tmp/out" | sed 's/^/  sscount structures:/'
    echo "  wc -l:   $wc_best ms (best of ${RUNS:-7})"
    echo "  sscount: $ss_best ms (best of ${RUNS:-7})"
    awk -v a="$ss_best" -v b="$wc_best" -v name="$1" \
        'BEGIN { printf "  ratio sscount / wc -l (%s): %.2f of the best times\n", name, a / b }'
    echo "$ratios" | tr ' ' '\n' | sed '/^$/d' | sort -n |
        awk -v name="$1" '{ r[NR] = $1 } END {
            m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
            printf "  ratio sscount / wc -l (%s): %.2f median of the rounds\n", name, m }'
}

# instructions NAME FILE: instructions sscount executes per line of FILE
# (with CALLGRIND=1 and valgrind installed), a figure that does not depend
# on the load of the machine.
instructions() {
    [ "${CALLGRIND:-0}" = 1 ] && command -v valgrind > /dev/null || return 0
    lines=$(wc -l < "$2")
    valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.out" "$sscount" \
        < "$2" > /dev/null 2> "$tmp/cg.log"
    refs=$(sed -n 's/.*refs: *//p' "$tmp/cg.log" | tr -d ,)
    awk -v r="$refs" -v l="$lines" -v name="$1" \
        'BEGIN { printf "  instructions per line (%s): %.0f\n", name, r / l }'
    rm -f "$tmp/cg.out"
}

long="%5d %s %7d %4d %4d %4d" short="%5d %s %7d %5d %5d %6d"
make_ct $((100 * 1024 * 1024)) 400 "$long" "$tmp/long.ct"
measure "31-byte lines" "$tmp/long.ct"
rm -f "$tmp/long.ct"
make_ct $((50 * 1024 * 1024)) 300 "$short" "$tmp/short.ct"
measure "35-byte lines" "$tmp/short.ct"
rm -f "$tmp/short.ct"
if [ "${CALLGRIND:-0}" = 1 ]; then
    # A tenth of each file is enough for this count.
    make_ct $((10 * 1024 * 1024)) 400 "$long" "$tmp/long.ct"
    instructions "31-byte lines" "$tmp/long.ct"
    rm -f "$tmp/long.ct"
    make_ct $((5 * 1024 * 1024)) 300 "$short" "$tmp/short.ct"
    instructions "35-byte lines" "$tmp/short.ct"
fi
