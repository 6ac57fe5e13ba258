// The evaluator's own header: the structure record and the operations of its
// modules (the driver with the structure reader and the base encodings, the
// energy recursion, the error exit). Only foldeval and its tests include it.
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

// The program: loads the parameters, reads the structure file argv[1] and
// prints the total; ends the run through Finish or Stop.
[[noreturn]] void FoldevalMain(int argc, char** argv);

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

// Every error stop: prints the message, a printf format, on the standard
// output and ends the run with status 0.
[[noreturn]] void Stop(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Ends the run with `status` once the standard output is written out; when
// it cannot be written or closed, with a message on the standard error and
// status 2 instead.
[[noreturn]] void Finish(int status);
