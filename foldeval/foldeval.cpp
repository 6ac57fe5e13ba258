// foldeval: reads one sequence with its secondary structure from a structure
// file and prints the structure's total free energy.
//
// Module foldeval: the driver, the structure reader Getfold and the base and
// pair encodings. Every error stop prints one line on the standard output and
// ends the process with status 0; a successful run ends with status 1.

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "energy.h"
#include "fold.h"

namespace {

// Line buffer: a longer line is read as several lines.
constexpr int LINE_BUFFER = 100000;

[[noreturn]] void Stop(const char* msg) {
    std::printf("%s\n", msg);
    std::exit(0);
}

template <class... Args> [[noreturn]] void StopFmt(const char* fmt, Args... args) {
    std::printf(fmt, args...);
    std::exit(0);
}

bool IsBracketChar(char c) {
    return c == '.' || c == '(' || c == ')';
}

// The pairing rule of CanPair over letters already known to be A, C, G or T.
bool Pairable(char a, char b) {
    auto code = [](char c) { return c == 'A' ? 1 : c == 'C' ? 2 : c == 'G' ? 3 : 4; };
    int s = code(a) + code(b);
    return s == 5 || s == 7;
}

// Reads an integer as the %d conversion of sscanf does: leading white space,
// an optional sign, at least one digit. The value saturates far beyond any
// position (exact up to 18 digits) instead of overflowing. Returns false on a matching failure.
bool ScanInt(const char*& s, long long* value) {
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    long long v = 0;
    constexpr long long cap = 1000000000000000000LL;
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s)
        v = v >= cap / 10 ? cap : v * 10 + (*s - '0');
    *value = neg ? -v : v;
    return true;
}

// Number of integers the pattern "%d %d %d" (or fewer) takes from s.
int ScanInts(const char* s, long long* out, int count) {
    int n = 0;
    while (n < count && ScanInt(s, &out[n]))
        ++n;
    return n;
}

// A pseudoknot line: the pattern "p %d %d".
bool ScanPknot(const char* s, long long* a, long long* b) {
    if (*s != 'p') return false;
    long long v[2];
    if (ScanInts(s + 1, v, 2) != 2) return false;
    *a = v[0];
    *b = v[1];
    return true;
}

struct Reader {
    fold* f;
    std::string seq;
    bool structureMode = false;
    bool built = false;
    bool complete = false;
    int line = 0;
};

void Build(Reader& rd) {
    fold* f = rd.f;
    f->seq = rd.seq;
    f->len = static_cast<int>(rd.seq.size());
    f->pairs.assign(f->len + 1, -1);
    f->pknots.assign(f->len + 1, -1);
    rd.built = true;
}

void PknotLine(Reader& rd, long long a, long long b) {
    fold* f = rd.f;
    long long a0 = a - 1, b0 = b - 1;
    if (a0 < 0 || a0 >= f->len || b0 < 0 || b0 >= f->len)
        StopFmt("Error! Pseudoknot end outside the sequence: %lld %lld\n", a0, b0);
    if (f->pknots[a0] != -1 || f->pknots[b0] != -1)
        StopFmt("Error! base %d or %d is the end of multiple pknots\n", int(a0), int(b0));
    f->pknots[a0] = int(b0);
    f->pknots[b0] = int(a0);
    if (b0 - a0 <= 7) std::printf("Error! Pseudoknot region too small! %d %d\n", int(a0), int(b0));
}

void HelixLine(Reader& rd, long long i, long long j, long long k) {
    fold* f = rd.f;
    if (!(i >= 1 && j > i && k >= 1 && j <= f->len)) return;
    int i0 = int(i - 1), j0 = int(j - 1);
    std::vector<int>& pairs = f->pairs;
    const std::string& s = f->seq;
    if (pairs[i0] != -1 || pairs[j0] != -1 || j0 - i0 <= 3)
        StopFmt("Base %d or %d assigned twice!, or too close\n", i0, j0);
    if (!Pairable(s[i0], s[j0]))
        StopFmt("%c, %c  cannot pair at positions %d %d\n", s[i0], s[j0], int(i), int(j));
    pairs[i0] = j0;
    pairs[j0] = i0;
    // The inner pairs close in from both ends; once the ends meet or cross,
    // a base repeats or pairs with itself, which stops the loop inside i0..j0.
    for (long long m = 1; m < k; ++m) {
        int p = i0 + int(m), q = j0 - int(m);
        if (pairs[p] != -1 || pairs[q] != -1) StopFmt("Base %d or %d assigned twice!\n", p, q);
        if (!Pairable(s[p], s[q]))
            StopFmt("!!%c, %c  cannot pair at positions %d %d\n", s[p], s[q], p + 1, q + 1);
        pairs[p] = q;
        pairs[q] = p;
    }
}

void StructureLine(Reader& rd, const char* text) {
    if (!rd.built) Build(rd);
    long long v[3];
    if (ScanPknot(text, &v[0], &v[1])) {
        PknotLine(rd, v[0], v[1]);
        return;
    }
    if (ScanInts(text, v, 3) < 3) {
        if (text[0] == '.') {
            rd.complete = true;
            return;
        }
        StopFmt("error: 3 integers expected at line %d\n", rd.line);
    }
    HelixLine(rd, v[0], v[1], v[2]);
}

void BracketLine(Reader& rd, const char* text) {
    Build(rd);
    getStructureFromParens(nullptr, text, rd.f->pairs.data(), rd.f->len);
    rd.complete = true;
}

void SequenceLine(Reader& rd, const char* text) {
    for (int x = 0; text[x] != '\0' && text[x] != '\n'; ++x) {
        char c = text[x];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == 'U') c = 'T';
        if (c == '.') {
            rd.structureMode = true;
            return;
        }
        if (c == ' ') continue;
        if (c != 'A' && c != 'C' && c != 'G' && c != 'T')
            StopFmt("Invalid base at line %d, position %d\n", rd.line, x + 1);
        if (rd.seq.size() >= size_t(MAX_BASES)) StopFmt("Sequence too long at line %d\n", rd.line);
        rd.seq += c;
    }
}

} // namespace

int Base2int(char c) {
    switch (c) {
    case 'A':
        return 1;
    case 'C':
        return 2;
    case 'G':
        return 3;
    case 'T':
    case 'U':
        return 4;
    default:
        StopFmt("Error in Converting base %c!\n", c);
    }
}

int CanPair(char a, char b) {
    int s = Base2int(a);
    s += Base2int(b);
    return (s == 5 || s == 7) ? 1 : 0;
}

int GetPairType(char c) {
    switch (c) {
    case 'A':
        return 0;
    case 'C':
        return 1;
    case 'G':
        return 2;
    case 'T':
    case 'U':
        return 3;
    default:
        Stop("Error in GetPairType!");
    }
}

int GetMismatchShift(char a, char b) {
    bool bt = b == 'T' || b == 'U';
    if (a == 'A') return 0;
    if (a == 'C') return 1;
    if (a == 'G' && b == 'C') return 2;
    if (a == 'G' && bt) return 4;
    if ((a == 'T' || a == 'U') && b == 'A') return 3;
    if ((a == 'T' || a == 'U') && b == 'G') return 5;
    StopFmt("Error in GetMismatchShift. %c and %c don't pair!\n", a, b);
}

void getStructureFromParens(const char*, const char* parens, int* pairs, int n) {
    std::vector<int> open;
    bool ended = false; // positions past the end of the text stay unpaired
    for (int x = 0; x < n; ++x)
        pairs[x] = -1;
    for (int x = 0; x < n; ++x) {
        if (!ended && parens[x] == '\0') ended = true;
        if (ended) continue;
        if (parens[x] == '(') {
            open.push_back(x);
        } else if (parens[x] == ')') {
            if (open.empty()) Stop("Too many ), not enough (!");
            int p = open.back();
            open.pop_back();
            pairs[p] = x;
            pairs[x] = p;
        }
    }
}

void Getfold(fold* f, const char* path) {
    FILE* fp = std::fopen(path, "r");
    if (!fp) StopFmt("Error opening file %s!\n", path);
    Reader rd;
    rd.f = f;
    std::vector<char> buf(LINE_BUFFER);
    while (!rd.complete && std::fgets(buf.data(), LINE_BUFFER, fp)) {
        const char* text = buf.data();
        ++rd.line;
        if (text[0] == '>' || text[0] == '\n' || text[0] == '\0') continue;
        if (!rd.structureMode) {
            if (IsBracketChar(text[0]) && IsBracketChar(text[1])) {
                if (!rd.seq.empty()) {
                    BracketLine(rd, text);
                    break;
                }
                // Without a sequence there is nothing to pair: a structure line.
                rd.structureMode = true;
                StructureLine(rd, text);
                continue;
            }
            SequenceLine(rd, text);
            continue;
        }
        StructureLine(rd, text);
    }
    std::fclose(fp);
    if (!rd.complete) Stop("File terminated before final \".\" reached");
}

double RoundedTotal(double e) {
    return std::floor(100.0 * e + 0.5) / 100.0 + 0.0;
}

#ifndef FOLDEVAL_NO_MAIN
int main(int argc, char** argv) {
    header();
    std::printf("Energy.out Version 1.1:\n");
    std::printf("Reading input file\n");
    if (argc < 2) Stop("Usage: foldeval structure-file");
    LoadEnergyFromStandardFile("dataS_G.rna");
    fold f;
    Getfold(&f, argv[1]);
    std::printf("Total Energy = %6.2f kcal/mol\n", RoundedTotal(ScoreFold(&f)));
    return 1;
}
#endif
