// Melting summary shared by duplexthermo and foldthermo: the dG file with
// every energy line extended by dH, dS and Tm, written to the dHdSTm file.

#ifndef SUMMARY_THERMO_H
#define SUMMARY_THERMO_H

#include <string>
#include <string_view>

struct ThermoVariant {
    bool duplex;          // two strands: concentration and homodimer flag
    std::size_t line_len; // line buffer and temperature text length
};

// Name of the dHdSTm file for a dh file name: the seven positions from the
// first ".dh" become ".dHdSTm"; without ".dh" it is appended.
std::string thermo_output_name(std::string_view dh_name);

// Rounds dG to one decimal, halves away from zero, in single precision.
float thermo_round_dg(float dg);

// Tm of a duplex; not finite when the logarithm or the quotient is undefined.
float thermo_duplex_tm(float dh, float ds, float ct, bool homodimer);
// Tm of one strand at absolute temperature t.
float thermo_fold_tm(float dh, float dgr, float t);

// The whole program, arguments from the record I/O layer.
void thermo_run(const ThermoVariant& v);

#endif
