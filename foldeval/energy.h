// Interface of the energy-parameter component: nearest-neighbour loop energies
// in kcal/mol over 0-based positions of a sequence of A, C, G, T.
#pragma once

// Energy of a loop that cannot form.
constexpr double FORBIDDEN_LOOP = 100000.0;

// Does nothing; kept for the evaluator's start-up sequence.
int header();
// Loads the parameter file `name` from the working directory, else from the
// installed data folder, else the built-in copy; returns 1.  A malformed file
// prints one "Error in energy file ..." line and ends the process (status 0).
int LoadEnergyFromStandardFile(const char* name);
// Hairpin closed by (i, j).
double HairpinEnergy(int i, int j, const char* seq);
// Stack, bulge or interior loop closed by (i, j) outside and (h, m) inside;
// FORBIDDEN_LOOP unless i < h < m < j.
double InteriorEnergy(int i, int j, int h, int m, const char* seq);
// Dangles of the unpaired stretch a..b (may be empty, b = a - 1) on its
// neighbouring pairs; pairs[k] is the partner of k or -1.
double DangleEnergyWithPairs(int a, int b, const int* pairs, const char* seq, int len);

extern double ALPHA_1, ALPHA_2, ALPHA_3;
extern double BETA_1, BETA_1M, BETA_1P, BETA_2, BETA_3;
extern double AT_PENALTY;
