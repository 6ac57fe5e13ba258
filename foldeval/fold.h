// The structure record of the evaluator and the operations of its two modules:
// the structure reader with the base encodings, and the energy recursion.
#pragma once

#include <string>
#include <vector>

// One sequence with one secondary structure. Positions are 0-based.
struct fold {
    std::string seq;         // len letters A, C, G, T (U stored as T)
    int len = 0;             // number of bases
    std::vector<int> pairs;  // len+1 entries: partner of each base or -1; spare entry -1
    std::vector<int> pknots; // len+1 entries: other end of a declared pseudoknot or -1
};

// Longest sequence the reader accepts.
constexpr int MAX_BASES = 99999;

// Structure reader and encodings (module foldeval).
void Getfold(fold* f, const char* path);
void getStructureFromParens(const char* unused, const char* parens, int* pairs, int n);
int Base2int(char c);
int CanPair(char a, char b);
int GetPairType(char c);
int GetMismatchShift(char a, char b);
// The total as printed: rounded to hundredths, never a negative zero.
double RoundedTotal(double e);

// Energy recursion (module ScoreFold), in kcal/mol.
double ScoreFold(const fold* f);
double EnergyF(int a, int b, const fold* f);
double EnergyFb(int i, int j, const fold* f);
double EnergyPk(int i, int j, const fold* f);
double EnergyFz(int a, int b, const fold* f);
double EnergyFg(int i, int d, int e, int j, const fold* f);
