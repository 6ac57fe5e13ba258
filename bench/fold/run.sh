#!/bin/sh
# Times foldsave on random sequences (fixed seeds) of 500, 1000, 2000 and
# 4000 bases with the default threads (-w 32 up to 800 bases, -w 16 above),
# then on 1000 and 2000 bases with -j 1. Prints wall time, peak memory
# against the 8·N² bytes + 64 MB allowance, and the time per N³, so the
# growth shows. BIG=1 adds 8000 bases with -w 16.
# Usage: bench/fold/run.sh [BIN_DIR]   (default: build/bin)
# The figures depend on the load of the machine: other builds running at the
# same time slow the threaded runs most (every span waits for its slowest
# worker).
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/bin}
foldsave="$bin/foldsave"
[ -x "$foldsave" ] || { echo "no foldsave in $bin (build first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/fold-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM

# random_seq N SEED: N bases from the minimal standard generator (exact in
# any awk's double arithmetic), so every machine folds the same sequences.
random_seq() {
    awk -v n="$1" -v x="$2" 'BEGIN {
        split("A C G U", b, " ")
        printf ">random %d seed %d\n", n, x
        for (k = 1; k <= n; k++) {
            x = (x * 16807) % 2147483647
            printf "%s", b[int(x / 2147483647 * 4) + 1]
            if (k % 60 == 0 || k == n) printf "\n"
        }
    }'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), processors: $(nproc)"
printf '%6s %4s %6s %10s %10s %10s %14s\n' N -w -j "wall s" "peak MB" "limit MB" "ns per N^3"
# run N THREADS (empty: default)
run() {
    n=$1 j=$2
    w=32
    [ "$n" -gt 800 ] && w=16
    random_seq "$n" "$n" > "$tmp/seq.fa"
    /usr/bin/time -f "%e %M" -o "$tmp/time" "$foldsave" -q -w "$w" ${j:+-j "$j"} \
        -o "$tmp/out.sav" "$tmp/seq.fa"
    set -- $(cat "$tmp/time")
    awk -v n="$n" -v w="$w" -v j="${j:-all}" -v s="$1" -v kb="$2" 'BEGIN {
        limit = (8 * n * n + 64 * 1048576) / 1048576
        printf "%6d %4d %6s %10.2f %10.1f %10.1f %14.3f\n", n, w, j, s, kb / 1024, limit, s * 1e9 / (n * n * n)
    }'
}
for n in 500 1000 2000 4000; do run "$n" ""; done
[ "${BIG:-0}" = 1 ] && run 8000 ""
for n in 1000 2000; do run "$n" 1; done
echo "goals: 2000 bases, default threads, at most 3.4 s; 8000 bases -w 16 within 180 s;"
echo "       -j 1 at most 5.1 s at 1000 bases and 20.4 s at 2000; peak within the limit"
