// Boltzmann factors at 37 degrees C of the loops of the nearest-neighbour
// energy model: the weights a partition-function computation multiplies.
// Positions are 0-based; the sequence holds A, C, G and T.
#pragma once

// Gas constant 0.00198717 kcal/(mol K) times 310.15 K, in kcal/mol.
constexpr double BOLTZ_KT = 0.6163207755;

// Factor of the hairpin closed by the pair (i, j); 0 if it cannot form.
double ExpHairpin(int i, int j, const char* seq);
// Factor of the two-pair loop closed by (i, j) outside and (h, m) inside.
double ExpInternal(int i, int j, int h, int m, const char* seq);
