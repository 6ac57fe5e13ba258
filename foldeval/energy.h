// Interface of the energy-parameter component: nearest-neighbour loop energies
// in kcal/mol over 0-based positions of a sequence of A, C, G, T.
#pragma once

// Energy of a loop that cannot form.
constexpr double FORBIDDEN_LOOP = 100000.0;

int header();
int LoadEnergyFromStandardFile(const char* name);
double HairpinEnergy(int i, int j, const char* seq);
double InteriorEnergy(int i, int j, int h, int m, const char* seq);
double DangleEnergyWithPairs(int a, int b, const int* pairs, const char* seq, int len);

extern double ALPHA_1, ALPHA_2, ALPHA_3;
extern double BETA_1, BETA_1M, BETA_1P, BETA_2, BETA_3;
extern double AT_PENALTY;
