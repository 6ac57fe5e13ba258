// foldeval: reads one sequence with its secondary structure from a structure
// file and prints the structure's total free energy.
//
// Module foldeval: the driver, the structure reader Getfold and the base and
// pair encodings. Every error stop prints one line on the standard output and
// ends the process with status 0; a successful run ends with status 1.
// Letters are coded and paired by the energy component's rule.

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "energy.h"
#include "fold.h"

namespace {

// Line buffer: a line is read in pieces of at most LINE_BUFFER - 1
// characters; a line whose text does not fit one piece is refused.
constexpr int LINE_BUFFER = 100000;

bool IsBracketChar(char c) {
    return c == '.' || c == '(' || c == ')';
}

// The pairing rule of CanPair, for letters already known to be A, C, G or T.
bool Pairable(char a, char b) {
    return EnergyPairType(a, b) != ENERGY_NO_PAIR;
}

// The stop for a pair of bases that cannot pair, at 1-based positions p, q;
// `mark` tells an inner pair of a helix line ("!!") from any other.
[[noreturn]] void CannotPair(const char* mark, char a, char b, int p, int q) {
    Stop("%s%c, %c  cannot pair at positions %d %d\n", mark, a, b, p, q);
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
        Stop("Error! Pseudoknot end outside the sequence: %lld %lld\n", a0, b0);
    if (f->pknots[a0] != -1 || f->pknots[b0] != -1)
        Stop("Error! base %d or %d is the end of multiple pknots\n", int(a0), int(b0));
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
        Stop("Base %d or %d assigned twice!, or too close\n", i0, j0);
    if (!Pairable(s[i0], s[j0])) CannotPair("", s[i0], s[j0], int(i), int(j));
    pairs[i0] = j0;
    pairs[j0] = i0;
    // The inner pairs close in from both ends; once the ends meet or cross,
    // a base repeats or pairs with itself, which stops the loop inside i0..j0.
    for (long long m = 1; m < k; ++m) {
        int p = i0 + int(m), q = j0 - int(m);
        if (pairs[p] != -1 || pairs[q] != -1) Stop("Base %d or %d assigned twice!\n", p, q);
        if (!Pairable(s[p], s[q])) CannotPair("!!", s[p], s[q], p + 1, q + 1);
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
        Stop("error: 3 integers expected at line %d\n", rd.line);
    }
    HelixLine(rd, v[0], v[1], v[2]);
}

// The whole structure in brackets: no longer than the sequence, every bracket
// matched, and every pair one that the bases can form.
void BracketLine(Reader& rd, const char* text) {
    Build(rd);
    fold* f = rd.f;
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n') --n;
    if (n > size_t(f->len)) Stop("Structure longer than the sequence at line %d\n", rd.line);
    getStructureFromParens(nullptr, text, f->pairs.data(), f->len);
    for (int x = 0; x < f->len; ++x) {
        int p = f->pairs[x];
        if (p > x && !Pairable(f->seq[x], f->seq[p]))
            CannotPair("", f->seq[x], f->seq[p], x + 1, p + 1);
    }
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
            Stop("Invalid base at line %d, position %d\n", rd.line, x + 1);
        if (rd.seq.size() >= size_t(MAX_BASES)) Stop("Sequence too long at line %d\n", rd.line);
        rd.seq += c;
    }
}

} // namespace

int Base2int(char c) {
    int code = EnergyBaseCode(c);
    if (code == 0) Stop("Error in Converting base %c!\n", c);
    return code;
}

int CanPair(char a, char b) {
    Base2int(a);
    Base2int(b);
    return Pairable(a, b) ? 1 : 0;
}

int GetPairType(char c) {
    int code = EnergyBaseCode(c);
    if (code == 0) Stop("Error in GetPairType!\n");
    return code - 1;
}

int GetMismatchShift(char a, char b) {
    bool bt = b == 'T' || b == 'U';
    if (a == 'A') return 0;
    if (a == 'C') return 1;
    if (a == 'G' && b == 'C') return 2;
    if (a == 'G' && bt) return 4;
    if ((a == 'T' || a == 'U') && b == 'A') return 3;
    if ((a == 'T' || a == 'U') && b == 'G') return 5;
    Stop("Error in GetMismatchShift. %c and %c don't pair!\n", a, b);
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
            if (open.empty()) Stop("Too many ), not enough (!\n");
            int p = open.back();
            open.pop_back();
            pairs[p] = x;
            pairs[x] = p;
        }
    }
    if (!open.empty()) Stop("Too many (, not enough )! Unclosed ( at position %d\n", open[0] + 1);
}

namespace {

// Reads the next piece of a line into buf (LINE_BUFFER bytes) as fgets does:
// up to and including its line feed, or LINE_BUFFER - 1 characters. Returns
// false at the end of the file. A piece that fills the buffer must be
// followed by the line feed or the end of the file, else the line is too long.
bool ReadPiece(FILE* fp, std::vector<char>& buf, int line) {
    // fgets puts its terminator in the last byte only after a full piece.
    buf[LINE_BUFFER - 1] = 'x';
    if (!std::fgets(buf.data(), LINE_BUFFER, fp)) return false;
    if (buf[LINE_BUFFER - 1] == '\0' && buf[LINE_BUFFER - 2] != '\n') {
        int c = std::getc(fp);
        if (c != EOF && c != '\n') Stop("Line too long at line %d\n", line);
        if (c != EOF) std::ungetc(c, fp);
    }
    return true;
}

} // namespace

void Getfold(fold* f, const char* path) {
    FILE* fp = std::fopen(path, "r");
    if (!fp) Stop("Error opening file %s!\n", path);
    Reader rd;
    rd.f = f;
    std::vector<char> buf(LINE_BUFFER);
    while (!rd.complete && ReadPiece(fp, buf, rd.line + 1)) {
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
    if (!rd.complete) Stop("File terminated before final \".\" reached\n");
}

double RoundedTotal(double e) {
    return std::floor(100.0 * e + 0.5) / 100.0 + 0.0;
}

namespace {

// Memory ran out in an allocation: one message in the evaluator's convention,
// at once, since unwinding might need memory itself.
void OutOfMemory() {
    Stop("Error: out of memory\n");
}

} // namespace

void FoldevalMain(int argc, char** argv) {
    // A file-size limit makes the write fail, which Finish reports.
    std::signal(SIGXFSZ, SIG_IGN);
    std::set_new_handler(OutOfMemory);
    header();
    std::printf("Energy.out Version 1.1:\n");
    std::printf("Reading input file\n");
    if (argc < 2) Stop("Usage: foldeval structure-file\n");
    std::string error;
    if (!LoadEnergyFromStandardFile("dataS_G.rna", &error)) Stop("%s\n", error.c_str());
    fold f;
    Getfold(&f, argv[1]);
    std::printf("Total Energy = %6.2f kcal/mol\n", RoundedTotal(ScoreFold(&f)));
    Finish(1);
}
