// Interface of the energy-parameter component: nearest-neighbour loop energies
// in kcal/mol over 0-based positions of a sequence of A, C, G, T.
#pragma once

#include <string>

// Energy of a loop that cannot form.
constexpr double FORBIDDEN_LOOP = 100000.0;

// Does nothing; kept for the evaluator's start-up sequence.
int header();
// Loads the parameter file `name` from the working directory, else from the
// installed data folder, else the built-in copy; returns 1.  A malformed file
// changes nothing and returns 0, with its one "Error in energy file ..." line
// (without a line feed) in *error when error is given.
int LoadEnergyFromStandardFile(const char* name, std::string* error = nullptr);
// Loads the parameter file at `path` and nowhere else; returns 1, or 0 with
// the error line in *error (a file that cannot be read, or a malformed one),
// the loaded parameters unchanged.
int LoadEnergyFile(const char* path, std::string* error = nullptr);
// Hairpin closed by (i, j).
double HairpinEnergy(int i, int j, const char* seq);
// Stack, bulge or interior loop closed by (i, j) outside and (h, m) inside;
// FORBIDDEN_LOOP unless i < h < m < j.
double InteriorEnergy(int i, int j, int h, int m, const char* seq);
// Dangles of the unpaired stretch a..b (may be empty, b = a - 1) on its
// neighbouring pairs; pairs[k] is the partner of k or -1.
double DangleEnergyWithPairs(int a, int b, const int* pairs, const char* seq, int len);

// Rescales every table from the loaded 37 °C values and enthalpies to
// `celsius`, once; 37 restores the values as read, -273.15 gives the
// enthalpies.  Returns "" or one error line naming the loaded file.
std::string EnergySetTemperature(double celsius);

// The same loop rules in integer hundredths of a kcal/mol, for programs that
// add up many loops (a folding algorithm).  ENERGY_FORBIDDEN stands for
// FORBIDDEN_LOOP; every double above is its integer counterpart / 100.
constexpr int ENERGY_FORBIDDEN = 10000000;
int HairpinEnergy100(int i, int j, const char* seq);
int InteriorEnergy100(int i, int j, int h, int m, const char* seq);
int DangleEnergyWithPairs100(int a, int b, const int* pairs, const char* seq, int len);
// The component's base code (0 other, 1 A, 2 C, 3 G, 4 U or T) and pair type
// of two letters in this order (1 CG, 2 GC, 3 GU, 4 UG, 5 AU, 6 UA, and
// ENERGY_NO_PAIR for any other pair).
constexpr int ENERGY_NO_PAIR = 7;
int EnergyBaseCode(char c);
int EnergyPairType(char a, char b);
// The dangle of `base` (a base code) 3' or 5' of a pair of type t read with the
// partner first (dangle3) or in order (dangle5), as DangleEnergyWithPairs
// adds it: above 0 counts as 0.
int Dangle3Energy100(int t, int base);
int Dangle5Energy100(int t, int base);
// The scalars below in hundredths: multiloop closing, per branch, per
// unpaired base, and the terminal penalty of a pair without C.
struct EnergyScalars100 {
    int ml_closing, ml_branch, ml_unpaired, terminal_au;
};
EnergyScalars100 EnergyScalars();

extern double ALPHA_1, ALPHA_2, ALPHA_3;
extern double BETA_1, BETA_1M, BETA_1P, BETA_2, BETA_3;
extern double AT_PENALTY;
