# Turns a p-num file into a vek script that draws a bar plot: one bar per
# base, as high as the base's p-num, with axes, tick labels, the mean and a
# legend.
#
# Variables: PROG (name for messages), NAME (file name shown in the title),
# GIF (path the script writes the picture to).

function warn(msg) {
    printf "%s: %s line %d: %s; line skipped\n", PROG, NAME, FNR, msg > "/dev/stderr"
}

{
    sub(/\r$/, "")
    if ($0 ~ /^ *$/) next
    if (NF != 2 || !isint($1) || !isint($2)) {
        warn("not a record of two integers (base, p-num)")
        next
    }
    if ($2 < 0) {
        warn("negative p-num")
        next
    }
    nb++
    if (nb > 1000000) fail("more than 1000000 bases; too many to draw")
    B_I[nb] = $1 + 0; B_P[nb] = $2 + 0
    if (nb == 1 || B_I[nb] < lo) lo = B_I[nb]
    if (nb == 1 || B_I[nb] > hi) hi = B_I[nb]
    if (B_P[nb] > maxp) maxp = B_P[nb]
    total += B_P[nb]
}

END {
    if (FAILED) exit 1
    if (nb == 0) { lo = 1; hi = 1 }
    n = hi - lo + 1
    c = cellsize(n)
    PW = axislength(n, c)
    d = int(PW / n); if (d < 1) d = 1
    bw = (d >= 3) ? d - 1 : d
    PH = 240
    ystep = tickstep(maxp < 1 ? 1 : maxp)
    ytop = int((maxp + ystep - 1) / ystep) * ystep
    if (ytop < 1) ytop = ystep
    mean = (nb > 0) ? total / nb : 0

    L = 70; T = 48; B = 48; R = 170
    W = L + PW + 16 + R
    H = T + PH + B
    title = "p-num of every base of " NAME
    gsub(/"/, "", title)
    if (W < length(title) * 7 + 40) W = length(title) * 7 + 40
    if (W > 16384) W = 16384

    shown = NAME
    gsub(/"/, "", shown)
    print "# p-num bar plot of " shown ", made by " PROG
    print "create plot " W " " H
    palette("plot")
    print "filledrectangle plot 0 0 " (W - 1) " " (H - 1) " white"
    print "stringcenter plot gdfontmediumbold " int(W / 2) " 14 " word(title) " black"
    sub_ = sprintf("%d bases, %d to %d; largest p-num %d, mean %.2f", nb, lo, hi, maxp, mean)
    print "stringcenter plot gdfontsmall " int(W / 2) " 32 " word(sub_) " black"

    # The mean line first, so that the bars cover it like a grid line.
    if (nb > 0) {
        y = T + PH - int(mean * PH / ytop + 0.5)
        if (y > T + PH - 1) y = T + PH - 1
        print "dashedline plot " L " " y " " (L + PW - 1) " " y " red"
    }
    # Bars, then the frame and ticks.
    for (k = 1; k <= nb; k++) {
        h = int(B_P[k] * PH / ytop + 0.5)
        if (h < 1) continue
        x = L + cell(B_I[k], lo, n, PW)
        print "filledrectangle plot " x " " (T + PH - h) " " (x + bw - 1) " " (T + PH - 1) " blue"
    }
    print "rectangle plot " (L - 1) " " (T - 1) " " (L + PW) " " (T + PH) " black"
    step = tickstep(n)
    v = int(lo / step) * step
    if (v < lo) v += step
    for (; v <= hi; v += step) {
        x = L + cell(v, lo, n, PW) + int(bw / 2)
        print "line plot " x " " (T + PH + 1) " " x " " (T + PH + 4) " black"
        print "stringcenter plot gdfontsmall " x " " (T + PH + 13) " " v " black"
    }
    for (v = 0; v <= ytop; v += ystep) {
        y = T + PH - int(v * PH / ytop + 0.5)
        if (y > T + PH - 1) y = T + PH - 1
        print "line plot " (L - 5) " " y " " (L - 2) " " y " black"
        print "stringcenter plot gdfontsmall " (L - 7 - 3 * length(v "")) " " y " " v " black"
    }
    print "stringcenter plot gdfontsmall " (L + int(PW / 2)) " " (T + PH + 32) " base" " black"
    print "stringup plot gdfontsmall 6 " (T + int(PH / 2) + 15) " p-num black"

    # Legend.
    x0 = L + PW + 16
    print "filledrectangle plot " x0 " " (T + 1) " " (x0 + 10) " " (T + 11) " blue"
    print "string plot gdfontsmall " (x0 + 16) " " T " " word("p-num of a base") " black"
    print "dashedline plot " x0 " " (T + 22) " " (x0 + 10) " " (T + 22) " red"
    print "string plot gdfontsmall " (x0 + 16) " " (T + 16) " " word(sprintf("mean, %.2f", mean)) " black"
    print "string plot gdfontsmall " x0 " " (T + 40) " " word("p-num: partners of a base") " black"
    print "string plot gdfontsmall " x0 " " (T + 54) " " word("within the increment") " black"
    print "gif plot " word(GIF)
}
