#!/bin/sh
# Replays the committed corpus (seeds and regression inputs) through a build's
# programs and fuzzing wrappers, each input once, in a scratch folder. Fails
# on a signal, a hang, a sanitizer report or a wrapper failure.
# Usage: fuzz/replay.sh BUILD-DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/targets.sh"
[ $# -eq 1 ] || { echo "usage: fuzz/replay.sh BUILD-DIR" >&2; exit 2; }
build=$(cd "$1" && pwd) || exit 2
: "${ASAN_OPTIONS:=detect_leaks=0}"
export ASAN_OPTIONS
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rnakit-replay.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

runs=0
fails=0
for target in $FUZZ_TARGETS; do
    fuzz_target "$target"
    prog=$build/$T_PROG
    if [ ! -x "$prog" ]; then
        echo "FAIL: $target: no $prog"
        fails=$((fails + 1))
        continue
    fi
    for input in "$here/corpus/$target"/*; do
        [ -f "$input" ] || continue
        dir=$scratch/run
        rm -rf "$dir"
        mkdir "$dir"
        case $T_INPUT in
        stdin) (cd "$dir" && exec timeout -s KILL 10 "$prog" $T_ARGS <"$input" >/dev/null 2>stderr) ;;
        arg)
            cp "$input" "$dir/input"
            (cd "$dir" && exec timeout -s KILL 10 "$prog" $T_ARGS input </dev/null >/dev/null 2>stderr)
            ;;
        file:*)
            cp "$input" "$dir/${T_INPUT#file:}"
            (cd "$dir" && exec timeout -s KILL 10 "$prog" $T_ARGS </dev/null >/dev/null 2>stderr)
            ;;
        esac
        rc=$?
        runs=$((runs + 1))
        why=
        if [ $rc -ge 124 ] || [ $rc -eq 86 ] || [ $rc -eq 99 ]; then
            why="exit status $rc"
        elif grep -qE "ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer" "$dir/stderr"; then
            why="sanitizer report"
        fi
        if [ -n "$why" ]; then
            echo "FAIL: $target: $(basename "$input"): $why"
            head -20 "$dir/stderr"
            fails=$((fails + 1))
        fi
    done
done
echo "replay: $((runs - fails)) passed, $fails failed"
[ $fails -eq 0 ]
