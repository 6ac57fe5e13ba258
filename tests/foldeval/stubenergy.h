// A stand-in for the energy-parameter component: loop energies that encode
// their arguments, and a log of every call, so that a test can check which
// loops an evaluation charged and how often.
#pragma once

#include <string>
#include <vector>

// Every call of a loop function, as "H i j", "I i j h m" or "D a b".
extern std::vector<std::string> StubLog;
// Factor of every loop energy; 0 makes every loop free.
extern double StubWeight;
// When set, every loop function returns exactly this value instead.
extern bool StubFixedOn;
extern double StubFixed;

// The unweighted values the loop functions return.
double StubHairpin(int i, int j);
double StubInterior(int i, int j, int h, int m);
double StubDangle(int a, int b);

// Sets all nine scalar parameters to v.
void StubScalars(double v);
