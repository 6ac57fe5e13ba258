// The energy-parameter component: reads a parameter file of the standard v2.0
// format and computes nearest-neighbour loop energies from its tables.
//
// Every table value is an integer in hundredths of a kcal/mol.  A loop function
// sums its integer terms and divides once by 100, so each result is the double
// nearest to a multiple of 0.01.
//
// The tables in use are the values read, which are free energies at 37 °C, or
// their rescaling to another temperature from the enthalpies of the file.
#include "energy.h"
#include "energy_internal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef ENERGY_DATA_DIR
#define ENERGY_DATA_DIR ""
#endif

namespace energy_builtin {
extern const unsigned char kData[];
extern const std::size_t kSize;
} // namespace energy_builtin

double ALPHA_1, ALPHA_2, ALPHA_3;
double BETA_1, BETA_1M, BETA_1P, BETA_2, BETA_3;
double AT_PENALTY;

namespace {

using energy_internal::kInf;

// ---------------------------------------------------------------------------
// Sections and storage

enum SectionId {
    S_STACK,
    S_MM_HAIRPIN,
    S_MM_INTERNAL,
    S_MM_INTERNAL_1N,
    S_MM_INTERNAL_23,
    S_DANGLE5,
    S_DANGLE3,
    S_INT11,
    S_INT21,
    S_INT22,
    S_HAIRPIN,
    S_BULGE,
    S_INTERNAL,
    S_NINIO,
    S_ML_PARAMS,
    S_MISC,
    S_PSEUDOKNOT,
    N_NUMERIC
};

struct NumericSection {
    const char* name;
    int count;
    bool inf_allowed;
    bool required;
};

// In the order in which a missing section is reported.
constexpr NumericSection kSection[N_NUMERIC] = {
    {"stack", 49, true, true},
    {"mismatch_hairpin", 175, true, true},
    {"mismatch_internal", 175, true, true},
    {"mismatch_internal_1n", 175, true, true},
    {"mismatch_internal_23", 175, true, true},
    {"dangle5", 35, true, true},
    {"dangle3", 35, true, true},
    {"int11", 1225, true, true},
    {"int21", 6125, true, true},
    {"int22", 9216, true, true},
    {"hairpin", 31, true, true},
    {"bulge", 31, true, true},
    {"internal", 31, true, true},
    {"NINIO", 3, false, true},
    {"ML_params", 6, false, true},
    {"Misc", 4, false, true},
    {"pseudoknot", 5, false, false},
};

constexpr int SectionOffset(int s) {
    int offset = 0;
    for (int k = 0; k < s; k++)
        offset += kSection[k].count;
    return offset;
}
constexpr int kTotalValues = SectionOffset(N_NUMERIC);

enum ListId { L_TRI, L_TETRA, L_HEXA, N_LISTS };
constexpr const char* kListName[N_LISTS] = {"Triloops", "Tetraloops", "Hexaloops"};
constexpr int kListWordLength[N_LISTS] = {5, 6, 8};

struct SpecialLoop {
    std::string word; // closing base, loop, closing base; upper case, U for T
    long long energy;
    long long enthalpy;
};

// The tables from stack to internal have their enthalpies in a section of
// their own, "<name>_enthalpies", of the same layout.  NINIO, ML_params, Misc
// and the special loops carry them beside the values; pseudoknot has none.
constexpr bool HasEnthalpySection(int s) {
    return s <= S_INTERNAL;
}

// State of one enthalpy section after reading.
enum EnthalpyState { E_ABSENT, E_READING, E_COMPLETE, E_BROKEN };

struct Params {
    long long value[kTotalValues] = {};    // 37 °C values as read
    long long enthalpy[kTotalValues] = {}; // enthalpy sections, same offsets
    bool complete[N_NUMERIC] = {};
    EnthalpyState enthalpy_state[N_NUMERIC] = {};
    std::string enthalpy_error[N_NUMERIC]; // detail of a broken section
    std::string enthalpy_problem;          // "" when every enthalpy is known
    std::vector<SpecialLoop> list[N_LISTS];
};

// Coefficient of the logarithmic size term of loops beyond 30, at 37 °C.
constexpr double kSizeCoefficient = 107.856;

// The tables in use: the loaded values, or their rescaling to a temperature.
struct Tables {
    long long value[kTotalValues] = {};
    std::vector<SpecialLoop> list[N_LISTS];
    double size_coefficient = kSizeCoefficient;
};

// Defaults of the pseudoknot section when a file has none.
constexpr long long kPseudoknotDefault[5] = {960, 1500, 1500, 10, 10};

Params Loaded;
Tables Active;
std::string LoadedName;
bool AnyLoaded = false;

constexpr auto kOffset = [] {
    std::array<int, N_NUMERIC> o{};
    for (int s = 0; s < N_NUMERIC; s++)
        o[s] = SectionOffset(s);
    return o;
}();

long long Val(SectionId s, int offset) {
    return Active.value[kOffset[s] + offset];
}

// ---------------------------------------------------------------------------
// Reader

struct Token {
    bool inf;
    bool integer; // begins with an optional sign and at least one digit
    bool fits;    // the leading integer fits 32 bits
    long long value;
};

Token ReadToken(std::string_view t) {
    Token r{false, false, false, 0};
    if (t == "INF") {
        r.inf = true;
        return r;
    }
    std::size_t k = 0;
    bool negative = false;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) negative = t[k++] == '-';
    if (k >= t.size() || t[k] < '0' || t[k] > '9') return r;
    r.integer = true;
    r.fits = true;
    long long v = 0;
    for (; k < t.size() && t[k] >= '0' && t[k] <= '9'; k++) {
        if (r.fits) {
            v = v * 10 + (t[k] - '0');
            if (v > 2147483648LL) r.fits = false;
        }
    }
    if (r.fits) {
        v = negative ? -v : v;
        if (v > 2147483647LL) r.fits = false;
    }
    r.value = v;
    return r;
}

// Removes every /* ... */ comment.  A comment left open ends the text where
// it starts; the result is then false.
bool StripComments(std::string_view line, std::string& out) {
    out.clear();
    std::size_t k = 0;
    while (k < line.size()) {
        std::size_t open = line.find("/*", k);
        if (open == std::string_view::npos) {
            out.append(line.substr(k));
            return true;
        }
        out.append(line.substr(k, open - k));
        std::size_t close = line.find("*/", open + 2);
        if (close == std::string_view::npos) return false;
        k = close + 2;
    }
    return true;
}

void SplitTokens(std::string_view s, std::vector<std::string_view>& tokens) {
    tokens.clear();
    std::size_t k = 0;
    while (k < s.size()) {
        while (k < s.size() && (s[k] == ' ' || s[k] == '\t'))
            k++;
        std::size_t start = k;
        while (k < s.size() && s[k] != ' ' && s[k] != '\t')
            k++;
        if (k > start) tokens.push_back(s.substr(start, k - start));
    }
}

// The special-loop word in canonical form, or "" when it is not one.
std::string LoopWord(std::string_view w, int length) {
    if (static_cast<int>(w.size()) != length) return "";
    std::string word(w);
    for (char& c : word) {
        if (c == 'T') c = 'U';
        if (c != 'A' && c != 'C' && c != 'G' && c != 'U') return "";
    }
    return word;
}

std::string ErrorLine(const std::string& name, const std::string& detail) {
    return "Error in energy file " + name + ": " + detail;
}

std::string LineDetail(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

std::string EnthalpyName(int s) {
    return std::string(kSection[s].name) + "_enthalpies";
}

// Parses `text` into `p`; returns "" or the error line.  A fault in an
// enthalpy section does not fail the load, which needs only the 37 °C values:
// it leaves the enthalpies unknown, with the fault as the reason.
std::string Parse(const std::string& name, std::string_view text, Params& p) {
    enum { NONE, NUMERIC, ENTHALPY, LIST } mode = NONE;
    int section = 0; // numeric section, its enthalpies, or list being read
    int filled = 0;
    std::string stripped;
    std::vector<std::string_view> tokens;
    int lineno = 0;
    std::size_t pos = 0;

    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        lineno++;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        bool is_header = !line.empty() && line[0] == '#' && (line.size() < 2 || line[1] != '#');
        if (is_header) {
            if (mode == NUMERIC)
                return ErrorLine(name,
                                 std::string("section ") + kSection[section].name + " incomplete");
            if (mode == ENTHALPY) {
                p.enthalpy_state[section] = E_BROKEN;
                p.enthalpy_error[section] = "section " + EnthalpyName(section) + " incomplete";
            }
            std::vector<std::string_view> words;
            SplitTokens(line.substr(1), words);
            std::string_view word = words.empty() ? std::string_view() : words[0];
            mode = NONE;
            if (word == "END") break;
            for (int s = 0; s < N_NUMERIC; s++) {
                if (word == kSection[s].name) {
                    mode = NUMERIC;
                    section = s;
                    filled = 0;
                    p.complete[s] = false;
                }
                if (HasEnthalpySection(s) && word == EnthalpyName(s)) {
                    mode = ENTHALPY;
                    section = s;
                    filled = 0;
                    p.enthalpy_state[s] = E_READING;
                }
            }
            for (int l = 0; l < N_LISTS; l++) {
                if (word == kListName[l]) {
                    mode = LIST;
                    section = l;
                    p.list[l].clear();
                }
            }
            continue;
        }
        if (mode == NONE) continue;
        if (line.size() >= 2 && line[0] == '#' && line[1] == '#') {
            // A comment line supplies nothing; it is not a list entry either.
            if (mode == LIST) mode = NONE;
            continue;
        }

        bool closed = StripComments(line, stripped);
        SplitTokens(stripped, tokens);
        auto unclosed = [&] { return ErrorLine(name, LineDetail(lineno, "unclosed comment")); };

        if (mode == NUMERIC || mode == ENTHALPY) {
            const NumericSection& def = kSection[section];
            long long* dest = (mode == NUMERIC ? p.value : p.enthalpy) + SectionOffset(section);
            std::string fault;
            for (std::string_view t : tokens) {
                Token v = ReadToken(t);
                bool ok = v.inf ? def.inf_allowed : (v.integer && v.fits);
                if (!ok) {
                    fault = LineDetail(lineno, "cannot read value \"" + std::string(t) + "\"");
                    break;
                }
                dest[filled++] = v.inf ? kInf : v.value;
                if (filled == def.count) {
                    if (mode == NUMERIC)
                        p.complete[section] = true;
                    else
                        p.enthalpy_state[section] = E_COMPLETE;
                    mode = NONE;
                    break;
                }
            }
            // Text after the last value a section needs is not examined.
            if (fault.empty() && !closed && mode != NONE)
                fault = LineDetail(lineno, "unclosed comment");
            if (fault.empty()) continue;
            if (mode == NUMERIC) return ErrorLine(name, fault);
            p.enthalpy_state[section] = E_BROKEN;
            p.enthalpy_error[section] = fault;
            mode = NONE;
            continue;
        }
        if (!closed) return unclosed();

        // A list entry is a word followed by two integer tokens; any other
        // line ends the list.
        Token e, h;
        if (tokens.size() < 3 || !(e = ReadToken(tokens[1])).integer ||
            !(h = ReadToken(tokens[2])).integer) {
            mode = NONE;
            continue;
        }
        std::string word = LoopWord(tokens[0], kListWordLength[section]);
        if (word.empty())
            return ErrorLine(
                name, LineDetail(lineno, std::string("bad ") + kListName[section] + " entry"));
        if (!e.fits)
            return ErrorLine(
                name, LineDetail(lineno, "cannot read value \"" + std::string(tokens[1]) + "\""));
        if (!h.fits)
            return ErrorLine(
                name, LineDetail(lineno, "cannot read value \"" + std::string(tokens[2]) + "\""));
        p.list[section].push_back({word, e.value, h.value});
    }
    if (mode == NUMERIC)
        return ErrorLine(name, std::string("section ") + kSection[section].name + " incomplete");
    if (mode == ENTHALPY) {
        p.enthalpy_state[section] = E_BROKEN;
        p.enthalpy_error[section] = "section " + EnthalpyName(section) + " incomplete";
    }
    for (int s = 0; s < N_NUMERIC; s++) {
        if (kSection[s].required && !p.complete[s])
            return ErrorLine(name, std::string("section ") + kSection[s].name + " missing");
    }
    if (!p.complete[S_PSEUDOKNOT]) {
        for (int k = 0; k < 5; k++)
            p.value[SectionOffset(S_PSEUDOKNOT) + k] = kPseudoknotDefault[k];
    }
    for (int s = 0; s < N_NUMERIC && p.enthalpy_problem.empty(); s++) {
        if (!HasEnthalpySection(s)) continue;
        if (p.enthalpy_state[s] == E_BROKEN) p.enthalpy_problem = p.enthalpy_error[s];
        if (p.enthalpy_state[s] == E_ABSENT)
            p.enthalpy_problem = "section " + EnthalpyName(s) + " missing";
    }
    return "";
}

// Whole contents of a file, or false when it cannot be opened or read.
bool ReadFile(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// ---------------------------------------------------------------------------
// Loop energies

// Base index: 0 = other, 1 = A, 2 = C, 3 = G, 4 = U (T).
int BaseIndex(char c) {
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
        return 0;
    }
}

// Pair type of the two letters in this order: CG 1, GC 2, GU 3, UG 4, AU 5,
// UA 6, anything else 7.
int PairType(char a, char b) {
    int x = BaseIndex(a), y = BaseIndex(b);
    if (x == 2 && y == 3) return 1;
    if (x == 3 && y == 2) return 2;
    if (x == 3 && y == 4) return 3;
    if (x == 4 && y == 3) return 4;
    if (x == 1 && y == 4) return 5;
    if (x == 4 && y == 1) return 6;
    return ENERGY_NO_PAIR;
}

// Sum of table terms in hundredths; any INF term makes the loop forbidden.
struct Sum {
    long long total = 0;
    bool inf = false;
    void Add(long long v) {
        if (v == kInf)
            inf = true;
        else
            total += v;
    }
    long long Result() const { return inf ? kInf : total; }
};

// ---------------------------------------------------------------------------
// Typed views of the tables: each layout's index order is written here only.
// Pair types run 1..ENERGY_NO_PAIR, bases 0..4 (BaseIndex).

constexpr int kPairRows = ENERGY_NO_PAIR; // rows of a table indexed by pair type
constexpr int kBaseRows = 5;              // the four bases and "other"
constexpr int kCanonicalPairs = 6;        // int22 covers CG .. UA only
constexpr int kFourBases = 4;             // and A, C, G, U only
constexpr int kFirstPairWithoutC = 3;     // GU, UG, AU, UA follow CG and GC

long long Stack(int t, int t2) {
    return Val(S_STACK, (t - 1) * kPairRows + (t2 - 1));
}

// Terminal mismatch x, y of a pair of type t inside a hairpin or interior loop.
long long Mismatch(SectionId table, int t, int x, int y) {
    return Val(table, ((t - 1) * kBaseRows + x) * kBaseRows + y);
}

long long Dangle(SectionId table, int t, int base) {
    return Val(table, (t - 1) * kBaseRows + base);
}

long long Int11(int t, int t2, int x, int y) {
    return Val(S_INT11, (((t - 1) * kPairRows + (t2 - 1)) * kBaseRows + x) * kBaseRows + y);
}

long long Int21(int t, int t2, int a, int b, int c) {
    int block = ((t - 1) * kPairRows + (t2 - 1)) * kBaseRows + a;
    return Val(S_INT21, (block * kBaseRows + b) * kBaseRows + c);
}

// Canonical types and the bases 1..4 only.
long long Int22(int t, int t2, int a, int b, int c, int d) {
    int block =
        (((t - 1) * kCanonicalPairs + (t2 - 1)) * kFourBases + (a - 1)) * kFourBases + (b - 1);
    return Val(S_INT22, (block * kFourBases + (c - 1)) * kFourBases + (d - 1));
}

// Entry n (0..30) of the hairpin, bulge or internal size table.
long long SizeEntry(SectionId table, int n) {
    return Val(table, n);
}

long long TerminalAU() {
    return Val(S_MISC, 2);
}
long long NinioM() {
    return Val(S_NINIO, 0);
}
long long NinioMax() {
    return Val(S_NINIO, 2);
}
long long MLUnpaired() {
    return Val(S_ML_PARAMS, 0);
}
long long MLClosing() {
    return Val(S_ML_PARAMS, 2);
}
long long MLBranch() {
    return Val(S_ML_PARAMS, 4);
}

// Terminal penalty of a pair type: TerminalAU for the pairs without C.
long long AU(int t) {
    return t >= kFirstPairWithoutC ? TerminalAU() : 0;
}

// Size term of a hairpin, bulge or interior loop of n unpaired bases; beyond
// 30 it grows with the logarithm of the size.
void AddSize(Sum& sum, SectionId table, long long n) {
    if (n <= 30) {
        sum.Add(SizeEntry(table, static_cast<int>(n)));
        return;
    }
    sum.Add(SizeEntry(table, 30));
    double extra = Active.size_coefficient * std::log(static_cast<double>(n) / 30.0);
    sum.Add(static_cast<long long>(std::trunc(extra)));
}

long long Ninio(long long asymmetry) {
    long long v = asymmetry * NinioM();
    return v < NinioMax() ? v : NinioMax();
}

// Dangle entries above 0, and INF, count as 0.
long long DangleTerm(SectionId table, int t, int base) {
    long long v = Dangle(table, t, base);
    return (v == kInf || v > 0) ? 0 : v;
}

// The double scalars the evaluator reads, from the tables in use.
void SetScalars() {
    ALPHA_1 = MLClosing() / 100.0;
    ALPHA_2 = MLBranch() / 100.0;
    ALPHA_3 = MLUnpaired() / 100.0;
    AT_PENALTY = TerminalAU() / 100.0;
    BETA_1 = Val(S_PSEUDOKNOT, 0) / 100.0;
    BETA_1M = Val(S_PSEUDOKNOT, 1) / 100.0;
    BETA_1P = Val(S_PSEUDOKNOT, 2) / 100.0;
    BETA_2 = Val(S_PSEUDOKNOT, 3) / 100.0;
    BETA_3 = Val(S_PSEUDOKNOT, 4) / 100.0;
}

long long HairpinSum(int i, int j, const char* seq) {
    if (i < 0 || j - i - 1 < 3) return kInf;
    int n = j - i - 1;
    int t = PairType(seq[i], seq[j]);
    if (t == ENERGY_NO_PAIR) return kInf;

    int list = n == 3 ? L_TRI : n == 4 ? L_TETRA : n == 6 ? L_HEXA : -1;
    if (list >= 0) {
        char word[8];
        for (int k = 0; k < n + 2; k++)
            word[k] = seq[i + k] == 'T' ? 'U' : seq[i + k];
        for (const SpecialLoop& e : Active.list[list]) {
            if (e.word.compare(0, e.word.size(), word, n + 2) == 0) {
                Sum sum;
                sum.Add(e.energy);
                return sum.Result();
            }
        }
    }
    Sum sum;
    AddSize(sum, S_HAIRPIN, n);
    if (n == 3)
        sum.Add(AU(t));
    else
        sum.Add(Mismatch(S_MM_HAIRPIN, t, BaseIndex(seq[i + 1]), BaseIndex(seq[j - 1])));
    return sum.Result();
}

long long InteriorSum(int i, int j, int h, int m, const char* seq) {
    if (!(0 <= i && i < h && h < m && m < j)) return kInf;
    int t = PairType(seq[i], seq[j]);
    int t2 = PairType(seq[m], seq[h]);
    if (t == ENERGY_NO_PAIR || t2 == ENERGY_NO_PAIR) return kInf;

    long long n1 = h - i - 1, n2 = j - m - 1;
    long long ns = n1 < n2 ? n1 : n2, nl = n1 < n2 ? n2 : n1;
    int x = BaseIndex(seq[i + 1]), y = BaseIndex(seq[j - 1]);
    int x2 = BaseIndex(seq[m + 1]), y2 = BaseIndex(seq[h - 1]);
    Sum sum;

    if (nl == 0) {
        sum.Add(Stack(t, t2));
    } else if (ns == 0 && nl == 1) {
        sum.Add(SizeEntry(S_BULGE, 1));
        sum.Add(Stack(t, t2));
    } else if (ns == 0) {
        AddSize(sum, S_BULGE, nl);
        sum.Add(AU(t));
        sum.Add(AU(t2));
    } else if (n1 == 1 && n2 == 1) {
        sum.Add(Int11(t, t2, x, y));
    } else if (n1 == 1 && n2 == 2) {
        sum.Add(Int21(t, t2, x, x2, y));
    } else if (n1 == 2 && n2 == 1) {
        sum.Add(Int21(t2, t, x2, x, y2));
    } else if (ns == 1) {
        AddSize(sum, S_INTERNAL, nl + 1);
        sum.Add(Ninio(nl - 1));
        sum.Add(Mismatch(S_MM_INTERNAL_1N, t, x, y));
        sum.Add(Mismatch(S_MM_INTERNAL_1N, t2, x2, y2));
    } else if (n1 == 2 && n2 == 2) {
        // The table covers the canonical types and the four bases only.
        if (x == 0 || y == 0 || x2 == 0 || y2 == 0) return kInf;
        sum.Add(Int22(t, t2, x, y2, x2, y));
    } else if (ns == 2 && nl == 3) {
        sum.Add(SizeEntry(S_INTERNAL, 5));
        sum.Add(NinioM());
        sum.Add(Mismatch(S_MM_INTERNAL_23, t, x, y));
        sum.Add(Mismatch(S_MM_INTERNAL_23, t2, x2, y2));
    } else {
        AddSize(sum, S_INTERNAL, n1 + n2);
        sum.Add(Ninio(nl - ns));
        sum.Add(Mismatch(S_MM_INTERNAL, t, x, y));
        sum.Add(Mismatch(S_MM_INTERNAL, t2, x2, y2));
    }
    return sum.Result();
}

long long DangleSum(int a, int b, const int* pairs, const char* seq, int len) {
    long long total = 0;
    // 3' dangle: base a hangs off the pair that ends at a-1.
    if (a - 1 >= 0 && a <= len - 1 && pairs[a - 1] >= 0 && pairs[a - 1] < len) {
        int p = pairs[a - 1];
        total += DangleTerm(S_DANGLE3, PairType(seq[p], seq[a - 1]), BaseIndex(seq[a]));
    }
    // 5' dangle: base b hangs off the pair that starts at b+1.
    if (b >= 0 && b + 1 <= len - 1 && pairs[b + 1] >= 0 && pairs[b + 1] < len) {
        int q = pairs[b + 1];
        total += DangleTerm(S_DANGLE5, PairType(seq[b + 1], seq[q]), BaseIndex(seq[b]));
    }
    return total;
}

// An exact sum in hundredths as kcal/mol: divided once.
double Kcal(long long e) {
    return e == kInf ? FORBIDDEN_LOOP : e / 100.0;
}
// The same sum in the integer interface: forbidden, or clamped inside it.
int Hundredths(long long e) {
    if (e == kInf || e >= ENERGY_FORBIDDEN) return ENERGY_FORBIDDEN;
    return e <= -ENERGY_FORBIDDEN ? -ENERGY_FORBIDDEN : static_cast<int>(e);
}

// ---------------------------------------------------------------------------
// Temperature

constexpr double kAbsoluteZero = -273.15;
constexpr double kMeasured = 37.0; // the temperature of the values as read
constexpr double kHottest = 1000.0;

// The tables in use become the values as read.
void UseLoadedValues() {
    std::copy(std::begin(Loaded.value), std::end(Loaded.value), std::begin(Active.value));
    for (int l = 0; l < N_LISTS; l++)
        Active.list[l] = Loaded.list[l];
    Active.size_coefficient = kSizeCoefficient;
    SetScalars();
}

// Free energy at the temperature of factor f = T / 310.15 K of a value whose
// free energy at 37 °C is g and whose enthalpy is h: h - (h - g) f, cut
// toward zero.  f = 1 gives g and f = 0 gives h exactly.
long long Rescaled(long long g, long long h, double f) {
    if (g == kInf || h == kInf) return kInf;
    double v = static_cast<double>(h) - static_cast<double>(h - g) * f;
    return static_cast<long long>(std::trunc(v));
}

// The tables in use become the loaded values rescaled by factor f; the
// enthalpies are known.  The NINIO maximum and the pseudoknot section keep
// their values.
void UseRescaledValues(double f) {
    const long long* g = Loaded.value;
    const long long* h = Loaded.enthalpy;
    long long* out = Active.value;
    std::copy(g, g + kTotalValues, out);
    for (int s = 0; s <= S_INTERNAL; s++) {
        for (int k = kOffset[s]; k < kOffset[s] + kSection[s].count; k++)
            out[k] = Rescaled(g[k], h[k], f);
    }
    // Values followed by their enthalpies within one line: NINIO m; ML_params
    // cu, cc, ci; Misc DuplexInit, TerminalAU.
    const std::pair<SectionId, int> paired[] = {{S_NINIO, 0},     {S_ML_PARAMS, 0},
                                                {S_ML_PARAMS, 2}, {S_ML_PARAMS, 4},
                                                {S_MISC, 0},      {S_MISC, 2}};
    for (auto [s, k] : paired) {
        int at = kOffset[s] + k;
        out[at] = Rescaled(g[at], g[at + 1], f);
    }
    for (int l = 0; l < N_LISTS; l++) {
        Active.list[l] = Loaded.list[l];
        for (SpecialLoop& e : Active.list[l])
            e.energy = Rescaled(e.energy, e.enthalpy, f);
    }
    Active.size_coefficient = kSizeCoefficient * f;
    SetScalars();
}

std::string FormatCelsius(double celsius) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", celsius);
    return text;
}
} // namespace

// ---------------------------------------------------------------------------
// Interface

std::string EnergySetTemperature(double celsius) {
    if (!AnyLoaded) return "Error in energy file: none loaded";
    if (!(celsius >= kAbsoluteZero && celsius <= kHottest))
        return ErrorLine(LoadedName,
                         "temperature " + FormatCelsius(celsius) + " out of range -273.15 to 1000");
    if (celsius == kMeasured) {
        UseLoadedValues();
        return "";
    }
    if (!Loaded.enthalpy_problem.empty())
        return ErrorLine(LoadedName, Loaded.enthalpy_problem + ", needed for temperature " +
                                         FormatCelsius(celsius));
    // -273.15 + 273.15 is exactly 0 and 37 + 273.15 exactly 310.15 in double.
    UseRescaledValues((celsius - kAbsoluteZero) / (kMeasured - kAbsoluteZero));
    return "";
}

int header() {
    return 0;
}

int EnergyBaseCode(char c) {
    return BaseIndex(c);
}

int EnergyPairType(char a, char b) {
    return PairType(a, b);
}

int Dangle3Energy100(int t, int base) {
    return static_cast<int>(DangleTerm(S_DANGLE3, t, base));
}

int Dangle5Energy100(int t, int base) {
    return static_cast<int>(DangleTerm(S_DANGLE5, t, base));
}

EnergyScalars100 EnergyScalars() {
    return {static_cast<int>(MLClosing()), static_cast<int>(MLBranch()),
            static_cast<int>(MLUnpaired()), static_cast<int>(TerminalAU())};
}

int LoadEnergyFromStandardFile(const char* name, std::string* error) {
    std::string file = name ? name : "";
    std::string path = file;
    std::string text;
    bool found = ReadFile(path, text);
    if (!found && ENERGY_DATA_DIR[0] != '\0') {
        path = std::string(ENERGY_DATA_DIR) + "/" + file;
        found = ReadFile(path, text);
    }
    if (!found) {
        path = "(built-in)";
        text.assign(reinterpret_cast<const char*>(energy_builtin::kData), energy_builtin::kSize);
    }
    std::string message = energy_internal::LoadEnergyText(path, text);
    if (error) *error = message;
    return message.empty() ? 1 : 0;
}

int LoadEnergyFile(const char* path, std::string* error) {
    std::string name = path ? path : "";
    std::string text;
    errno = 0;
    std::string message;
    if (!ReadFile(name, text))
        message = ErrorLine(name, std::string("cannot read: ") +
                                      (errno ? std::strerror(errno) : "read error"));
    else
        message = energy_internal::LoadEnergyText(name, text);
    if (error) *error = message;
    return message.empty() ? 1 : 0;
}

int HairpinEnergy100(int i, int j, const char* seq) {
    return Hundredths(HairpinSum(i, j, seq));
}

int InteriorEnergy100(int i, int j, int h, int m, const char* seq) {
    return Hundredths(InteriorSum(i, j, h, m, seq));
}

int DangleEnergyWithPairs100(int a, int b, const int* pairs, const char* seq, int len) {
    return Hundredths(DangleSum(a, b, pairs, seq, len));
}

double HairpinEnergy(int i, int j, const char* seq) {
    return Kcal(HairpinSum(i, j, seq));
}

double InteriorEnergy(int i, int j, int h, int m, const char* seq) {
    return Kcal(InteriorSum(i, j, h, m, seq));
}

double DangleEnergyWithPairs(int a, int b, const int* pairs, const char* seq, int len) {
    return DangleSum(a, b, pairs, seq, len) / 100.0;
}

// ---------------------------------------------------------------------------
// Entry points for the component's tests

namespace energy_internal {

std::string LoadEnergyText(const std::string& name, std::string_view text) {
    auto p = std::make_unique<Params>();
    std::string error = Parse(name, text, *p);
    if (!error.empty()) return error;
    Loaded = std::move(*p);
    LoadedName = name;
    AnyLoaded = true;
    UseLoadedValues();
    return "";
}

long long TableValue(const std::string& section, int index) {
    for (int s = 0; s < N_NUMERIC; s++) {
        if (section == kSection[s].name && index >= 0 && index < kSection[s].count)
            return Val(static_cast<SectionId>(s), index);
    }
    return -(1LL << 50);
}

int ListSize(const std::string& list) {
    for (int l = 0; l < N_LISTS; l++)
        if (list == kListName[l]) return static_cast<int>(Active.list[l].size());
    return -1;
}

std::string LoadedSource() {
    return LoadedName;
}

} // namespace energy_internal
