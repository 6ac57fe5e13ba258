// Boltzmann factors of hairpins and two-pair loops from the loop energies of
// the energy-parameter component.

#include "boltzfac.h"

#include <cmath>

#include "energy.h"

namespace {

// A loop that cannot form has the forbidden value and weighs nothing.
double Factor(double e) {
    return e == FORBIDDEN_LOOP ? 0.0 : std::exp(-e / BOLTZ_KT);
}

} // namespace

double ExpHairpin(int i, int j, const char* seq) {
    return Factor(HairpinEnergy(i, j, seq));
}

double ExpInternal(int i, int j, int h, int m, const char* seq) {
    return Factor(InteriorEnergy(i, j, h, m, seq));
}
