# Turns a helix file into a vek script that draws an energy dot plot: every
# base pair i.j of every helix is a dot at (i, j), coloured by the helix's
# level, with axes, tick labels and a legend of the levels.
#
# Variables: PROG (name for messages), NAME (file name shown in the title),
# GIF (path the script writes the picture to).

function warn(msg) {
    printf "%s: %s line %d: %s; line skipped\n", PROG, NAME, FNR, msg > "/dev/stderr"
}

# Line 1 is the column header; it is not interpreted.
NR == 1 { next }

{
    sub(/\r$/, "")
    if ($0 ~ /^ *$/) next
    lv = substr($0, 1, 7); len = substr($0, 8, 7)
    is = substr($0, 15, 7); js = substr($0, 22, 7); en = substr($0, 29, 7)
    if (!(isint(lv) && isint(len) && isint(is) && isint(js) && isint(en))) {
        warn("not a helix record of five 7-column integers")
        next
    }
    lv += 0; len += 0; is += 0; js += 0; en += 0
    if (lv < 1 || len < 1) {
        warn("level and length must be at least 1")
        next
    }
    npairs += len
    if (npairs > 2000000) fail("more than 2000000 base pairs; too many to draw")
    nh++
    HL[nh] = lv; HN[nh] = len; HI[nh] = is; HJ[nh] = js
    # Range of bases touched by the helix's pairs (is + k, js - k).
    a = is; if (js - len + 1 < a) a = js - len + 1
    b = js; if (is + len - 1 > b) b = is + len - 1
    if (nh == 1 || a < lo) lo = a
    if (nh == 1 || b > hi) hi = b
    if (lv > maxlevel) maxlevel = lv
    k = (lv > 7) ? 7 : lv
    if (!(k in EMIN) || en < EMIN[k]) EMIN[k] = en
    if (!(k in EMAX) || en > EMAX[k]) EMAX[k] = en
    COUNT[k]++
}

END {
    if (FAILED) exit 1
    if (NR == 0) fail(NAME ": empty file, not even the header line")
    if (nh == 0) { lo = 1; hi = 1 }
    n = hi - lo + 1
    c = cellsize(n)
    P = axislength(n, c)
    d = int(P / n); if (d < 1) d = 1
    dot = (d >= 3) ? d - 1 : d

    nlegend = (maxlevel > 7) ? 7 : maxlevel
    L = 70; T = 48; B = 48; R = 210
    W = L + P + 16 + R
    H = T + P + B
    if (H < T + 16 * (nlegend + 5) + 10) H = T + 16 * (nlegend + 5) + 10
    title = "Energy dot plot of " NAME
    gsub(/"/, "", title)
    if (W < length(title) * 7 + 40) W = length(title) * 7 + 40
    if (W > 16384) W = 16384

    shown = NAME
    gsub(/"/, "", shown)
    print "# Energy dot plot of " shown ", made by " PROG
    print "create plot " W " " H
    palette("plot")
    print "filledrectangle plot 0 0 " (W - 1) " " (H - 1) " white"

    print "stringcenter plot gdfontmediumbold " int(W / 2) " 14 " word(title) " black"
    sub_ = nh " helices, " npairs " base pairs, bases " lo " to " hi
    print "stringcenter plot gdfontsmall " int(W / 2) " 32 " word(sub_) " black"

    # Frame, the diagonal i = j, ticks and axis titles.
    print "rectangle plot " (L - 1) " " (T - 1) " " (L + P) " " (T + P) " black"
    print "dashedline plot " L " " (T + P - 1) " " (L + P - 1) " " T " grey"
    step = tickstep(n)
    v = int(lo / step) * step
    if (v < lo) v += step
    for (; v <= hi; v += step) {
        x = L + cell(v, lo, n, P) + int(d / 2)
        print "line plot " x " " (T + P + 1) " " x " " (T + P + 4) " black"
        print "stringcenter plot gdfontsmall " x " " (T + P + 13) " " v " black"
        y = T + P - 1 - cell(v, lo, n, P) - int((d - 1) / 2)
        print "line plot " (L - 5) " " y " " (L - 2) " " y " black"
        print "stringcenter plot gdfontsmall " (L - 7 - 3 * length(v "")) " " y " " v " black"
    }
    print "stringcenter plot gdfontsmall " (L + int(P / 2)) " " (T + P + 32) " " word("i (5' base)") " black"
    ytitle = "j (3' base)"
    print "stringup plot gdfontsmall 6 " (T + int(P / 2) + 3 * length(ytitle)) " " word(ytitle) " black"

    # Legend: one row per level with its colour, energy range and helix count.
    x0 = L + P + 16
    y0 = T
    print "string plot gdfontmediumbold " x0 " " y0 " " word("Level  helix energy") " black"
    print "string plot gdfontsmall " x0 " " (y0 + 14) " " word("       (kcal/mol)") " black"
    for (k = 1; k <= nlegend; k++) {
        y = y0 + 16 * (k + 1)
        print "filledrectangle plot " x0 " " (y + 1) " " (x0 + 10) " " (y + 11) " " LEVELCOLOUR[k]
        print "rectangle plot " x0 " " (y + 1) " " (x0 + 10) " " (y + 11) " black"
        lab = (k == 7 && maxlevel > 7) ? ("7-" maxlevel) : k
        if (k in COUNT)
            text = sprintf("%-4s %6.1f to %6.1f  (%d)", lab, EMIN[k] / 10, EMAX[k] / 10, COUNT[k])
        else
            text = sprintf("%-4s no helices", lab)
        print "string plot gdfontsmall " (x0 + 16) " " y " " word(text) " black"
    }
    y = y0 + 16 * (nlegend + 2) + 4
    print "string plot gdfontsmall " x0 " " y " " word("A dot is a base pair i.j;") " black"
    print "string plot gdfontsmall " x0 " " (y + 14) " " word("(n) counts the helices.") " black"

    # Dots, highest level first so that the lowest energies end up on top.
    for (k = 7; k >= 1; k--) {
        for (h = 1; h <= nh; h++) {
            lv = (HL[h] > 7) ? 7 : HL[h]
            if (lv != k) continue
            for (m = 0; m < HN[h]; m++) {
                x = L + cell(HI[h] + m, lo, n, P)
                y = T + P - 1 - cell(HJ[h] - m, lo, n, P)
                print "filledrectangle plot " x " " (y - dot + 1) " " (x + dot - 1) " " y " " LEVELCOLOUR[k]
            }
        }
    }
    print "gif plot " word(GIF)
}
