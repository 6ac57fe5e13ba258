# Helpers shared by the plot generators: palette, scaling, ticks and text.
# The generated scripts use only ordinary vek commands, a few words per line.

# The stock palette of `stockimage NAME 1`, in its order: grey comes first and
# would be the background; the generators paint the background white instead.
function palette(img) {
    print "colorallocate " img " grey    192 192 192"
    print "colorallocate " img " white   255 255 255"
    print "colorallocate " img " black     0   0   0"
    print "colorallocate " img " red     255   0   0"
    print "colorallocate " img " orange  255 127   0"
    print "colorallocate " img " yellow  255 255   0"
    print "colorallocate " img " green     0 255   0"
    print "colorallocate " img " blue      0   0 255"
    print "colorallocate " img " indigo  127   0 255"
    print "colorallocate " img " violet  255   0 255"
    LEVELCOLOUR[1] = "red"
    LEVELCOLOUR[2] = "orange"
    LEVELCOLOUR[3] = "yellow"
    LEVELCOLOUR[4] = "green"
    LEVELCOLOUR[5] = "blue"
    LEVELCOLOUR[6] = "indigo"
    LEVELCOLOUR[7] = "violet"
    NLEVELCOLOURS = 7
}

# Pixels per base: large for short ranges, at least one.
function cellsize(n,    c) {
    c = int(640 / n)
    if (c > 8) c = 8
    if (c < 1) c = 1
    return c
}

# Length of a plot axis of n bases with cells of c pixels. A longer range is
# scaled down to 7000 pixels, so that a square plot stays inside the largest
# image vek makes (16384 pixels a side, 64 million pixels).
function axislength(n, c) {
    return (n * c > 7000) ? 7000 : n * c
}

# Offset of the cell of position v on an axis that starts at lo and holds n
# positions over len pixels.
function cell(v, lo, n, len) {
    return int((v - lo) * len / n)
}

# Tick distance from the 1-2-5 series that gives at most eight ticks over n.
function tickstep(n,    s) {
    s = 1
    while (1) {
        if (n / s <= 8) return s
        if (n / (2 * s) <= 8) return 2 * s
        if (n / (5 * s) <= 8) return 5 * s
        s *= 10
    }
}

# A text as one script word: double quotes cannot occur inside a word.
function word(s) {
    gsub(/"/, "", s)
    return "\"" s "\""
}

# A field that must be an integer: blanks around it, optional sign.
function isint(s) {
    return s ~ /^ *[-+]?[0-9]+ *$/
}

function fail(msg) {
    printf "%s: %s\n", PROG, msg > "/dev/stderr"
    FAILED = 1
    exit 1
}
