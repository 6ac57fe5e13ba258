# The fuzz targets, sourced by run.sh and replay.sh.
# The caller sets `here` to the fuzz/ folder.
# fuzz_target NAME sets, for target NAME:
#   T_PROG   program, relative to the build directory
#   T_ARGS   fixed arguments before the input
#   T_INPUT  how the input reaches it: stdin, arg (a file named as the last
#            argument) or file:NAME (a file of that name in the working directory)
#   T_DICT   dictionary under fuzz/dict/
FUZZ_TARGETS="vek vekgif vekgd vekpng vekxbm foldeval energyfile foldsave helixlevels pnum16 pnum32 pnum32pipe sscount hnum duplexthermo foldthermo helixplot pnumplot ctplot"

fuzz_target() {
    T_ARGS=
    T_INPUT=stdin
    case $1 in
    vek) T_PROG=bin/vek T_INPUT=arg T_DICT=vek ;;
    vekgif | vekgd | vekpng | vekxbm)
        T_PROG=fuzzbin/fuzz-vekimage T_ARGS=${1#vek} T_DICT=${1#vek} ;;
    foldeval) T_PROG=bin/foldeval T_INPUT=arg T_DICT=structure ;;
    # The energy parameter file of the working directory, read for a fixed
    # structure with loops of every kind.
    energyfile)
        T_PROG=bin/foldeval T_ARGS=$here/loops.txt T_INPUT=file:dataS_G.rna T_DICT=energy ;;
    # The sequence input, folded on one thread into every output file.
    foldsave) T_PROG=bin/foldsave T_ARGS="-q -j 1 -e 1 -c fuzz.ct -H fuzz.dh -o fuzz.sav" T_DICT=sequence ;;
    helixlevels | pnum16 | pnum32 | pnum32pipe) T_PROG=fuzzbin/fuzz-$1 T_DICT=save ;;
    sscount) T_PROG=bin/sscount T_DICT=ct ;;
    hnum) T_PROG=bin/hnum T_INPUT=file:fort.21 T_DICT=helix ;;
    duplexthermo | foldthermo) T_PROG=fuzzbin/fuzz-$1 T_DICT=thermo ;;
    # The plot programs' inputs, drawn into fuzz.png.
    helixplot) T_PROG=fuzzbin/fuzz-plot T_ARGS=helix T_DICT=helix ;;
    pnumplot) T_PROG=fuzzbin/fuzz-plot T_ARGS=pnum T_DICT=pnum ;;
    ctplot) T_PROG=fuzzbin/fuzz-plot T_ARGS=ct T_DICT=ct ;;
    *) return 1 ;;
    esac
}
