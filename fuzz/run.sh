#!/bin/sh
# Fuzzes one target with afl-fuzz for a number of seconds, in a scratch folder
# under /tmp: the programs may write any file a fuzzed input names, so the
# run never happens inside the repository, and when started as root it drops
# to the user nobody.
# Usage: fuzz/run.sh TARGET SECONDS [BUILD-DIR]
# With FUZZ_RESUME=1 a run goes on from the findings of the previous one.
# Findings are left in /tmp/rnakit-fuzz/TARGET/out (crashes/, hangs/, queue/).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/targets.sh"
if [ $# -lt 2 ] || ! fuzz_target "$1"; then
    echo "usage: fuzz/run.sh TARGET SECONDS [BUILD-DIR]; targets: $FUZZ_TARGETS" >&2
    exit 2
fi
target=$1
seconds=$2
build=$(cd "${3:-$here/../build-afl}" && pwd)
prog=$build/$T_PROG
[ -x "$prog" ] || { echo "no $prog: run fuzz/build.sh first" >&2; exit 2; }

scratch=${FUZZ_SCRATCH:-/tmp/rnakit-fuzz}/$target
if [ "${FUZZ_RESUME:-0}" = 1 ] && [ -d "$scratch/out" ]; then
    export AFL_AUTORESUME=1 # go on from the queue of the last run
else
    rm -rf "$scratch"
    mkdir -p "$scratch/work"
    cp -r "$here/corpus/$target" "$scratch/in"
fi

drop=
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
    chown -R nobody "$scratch"
    drop="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
fi

export AFL_NO_AFFINITY=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:symbolize=0

cd "$scratch/work"
case $T_INPUT in
arg) exec $drop afl-fuzz -i "$scratch/in" -o "$scratch/out" -x "$here/dict/$T_DICT.dict" \
         -m none -t 2000 -V "$seconds" -- "$prog" $T_ARGS @@ ;;
stdin) exec $drop afl-fuzz -i "$scratch/in" -o "$scratch/out" -x "$here/dict/$T_DICT.dict" \
         -m none -t 2000 -V "$seconds" -- "$prog" $T_ARGS ;;
file:*) exec $drop afl-fuzz -i "$scratch/in" -o "$scratch/out" -x "$here/dict/$T_DICT.dict" \
         -m none -t 2000 -V "$seconds" -f "$scratch/work/${T_INPUT#file:}" -- "$prog" $T_ARGS ;;
esac
