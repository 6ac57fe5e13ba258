// The energy-parameter component: reads a parameter file of the standard v2.0
// format and computes nearest-neighbour loop energies from its tables.
//
// Every table value is an integer in hundredths of a kcal/mol.  A loop function
// sums its integer terms and divides once by 100, so each result is the double
// nearest to a multiple of 0.01.
#include "energy.h"
#include "energy_internal.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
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
};

struct Params {
    long long value[kTotalValues];
    bool complete[N_NUMERIC];
    std::vector<SpecialLoop> list[N_LISTS];
};

// Defaults of the pseudoknot section when a file has none.
constexpr long long kPseudoknotDefault[5] = {960, 1500, 1500, 10, 10};

Params Loaded;
std::string LoadedName;

constexpr auto kOffset = [] {
    std::array<int, N_NUMERIC> o{};
    for (int s = 0; s < N_NUMERIC; s++)
        o[s] = SectionOffset(s);
    return o;
}();

long long Val(SectionId s, int offset) {
    return Loaded.value[kOffset[s] + offset];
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

// Parses `text` into `p`; returns "" or the error line.
std::string Parse(const std::string& name, std::string_view text, Params& p) {
    enum { NONE, NUMERIC, LIST } mode = NONE;
    int section = 0; // numeric section or list being read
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

        if (mode == NUMERIC) {
            const NumericSection& def = kSection[section];
            long long* dest = p.value + SectionOffset(section);
            for (std::string_view t : tokens) {
                Token v = ReadToken(t);
                bool ok = v.inf ? def.inf_allowed : (v.integer && v.fits);
                if (!ok)
                    return ErrorLine(
                        name, LineDetail(lineno, "cannot read value \"" + std::string(t) + "\""));
                dest[filled++] = v.inf ? kInf : v.value;
                if (filled == def.count) {
                    p.complete[section] = true;
                    mode = NONE;
                    break;
                }
            }
            // Text after the last value a section needs is not examined.
            if (!closed && mode == NUMERIC) return unclosed();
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
        p.list[section].push_back({word, e.value});
    }
    if (mode == NUMERIC)
        return ErrorLine(name, std::string("section ") + kSection[section].name + " incomplete");
    for (int s = 0; s < N_NUMERIC; s++) {
        if (kSection[s].required && !p.complete[s])
            return ErrorLine(name, std::string("section ") + kSection[s].name + " missing");
    }
    if (!p.complete[S_PSEUDOKNOT]) {
        for (int k = 0; k < 5; k++)
            p.value[SectionOffset(S_PSEUDOKNOT) + k] = kPseudoknotDefault[k];
    }
    return "";
}

void SetScalars() {
    ALPHA_1 = Val(S_ML_PARAMS, 2) / 100.0;
    ALPHA_2 = Val(S_ML_PARAMS, 4) / 100.0;
    ALPHA_3 = Val(S_ML_PARAMS, 0) / 100.0;
    AT_PENALTY = Val(S_MISC, 2) / 100.0;
    BETA_1 = Val(S_PSEUDOKNOT, 0) / 100.0;
    BETA_1M = Val(S_PSEUDOKNOT, 1) / 100.0;
    BETA_1P = Val(S_PSEUDOKNOT, 2) / 100.0;
    BETA_2 = Val(S_PSEUDOKNOT, 3) / 100.0;
    BETA_3 = Val(S_PSEUDOKNOT, 4) / 100.0;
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

// Terminal penalty of a pair type: TerminalAU for the pairs without C.
long long AU(int t) {
    return t >= 3 ? Val(S_MISC, 2) : 0;
}

// Size term of a hairpin, bulge or interior loop of n unpaired bases; beyond
// 30 it grows with the logarithm of the size.
void AddSize(Sum& sum, SectionId table, long long n) {
    if (n <= 30) {
        sum.Add(Val(table, static_cast<int>(n)));
        return;
    }
    sum.Add(Val(table, 30));
    sum.Add(static_cast<long long>(std::trunc(107.856 * std::log(static_cast<double>(n) / 30.0))));
}

long long Mismatch(SectionId table, int t, int x, int y) {
    return Val(table, (t - 1) * 25 + x * 5 + y);
}

long long Ninio(long long asymmetry) {
    long long v = asymmetry * Val(S_NINIO, 0);
    return v < Val(S_NINIO, 2) ? v : Val(S_NINIO, 2);
}

// Dangle entries above 0, and INF, count as 0.
long long DangleTerm(SectionId table, int t, int base) {
    long long v = Val(table, (t - 1) * 5 + base);
    return (v == kInf || v > 0) ? 0 : v;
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
        for (const SpecialLoop& e : Loaded.list[list]) {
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
        sum.Add(Val(S_STACK, (t - 1) * 7 + (t2 - 1)));
    } else if (ns == 0 && nl == 1) {
        sum.Add(Val(S_BULGE, 1));
        sum.Add(Val(S_STACK, (t - 1) * 7 + (t2 - 1)));
    } else if (ns == 0) {
        AddSize(sum, S_BULGE, nl);
        sum.Add(AU(t));
        sum.Add(AU(t2));
    } else if (n1 == 1 && n2 == 1) {
        sum.Add(Val(S_INT11, ((t - 1) * 7 + (t2 - 1)) * 25 + x * 5 + y));
    } else if (n1 == 1 && n2 == 2) {
        sum.Add(Val(S_INT21, (((t - 1) * 7 + (t2 - 1)) * 5 + x) * 25 + x2 * 5 + y));
    } else if (n1 == 2 && n2 == 1) {
        sum.Add(Val(S_INT21, (((t2 - 1) * 7 + (t - 1)) * 5 + x2) * 25 + x * 5 + y2));
    } else if (ns == 1) {
        AddSize(sum, S_INTERNAL, nl + 1);
        sum.Add(Ninio(nl - 1));
        sum.Add(Mismatch(S_MM_INTERNAL_1N, t, x, y));
        sum.Add(Mismatch(S_MM_INTERNAL_1N, t2, x2, y2));
    } else if (n1 == 2 && n2 == 2) {
        // The table covers the canonical types and the four bases only.
        if (x == 0 || y == 0 || x2 == 0 || y2 == 0) return kInf;
        int a = x - 1, b = y2 - 1, c = x2 - 1, d = y - 1;
        sum.Add(Val(S_INT22, (((((t - 1) * 6 + (t2 - 1)) * 4 + a) * 4 + b) * 16) + c * 4 + d));
    } else if (ns == 2 && nl == 3) {
        sum.Add(Val(S_INTERNAL, 5));
        sum.Add(Val(S_NINIO, 0));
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
} // namespace

// ---------------------------------------------------------------------------
// Interface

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
    return {static_cast<int>(Val(S_ML_PARAMS, 2)), static_cast<int>(Val(S_ML_PARAMS, 4)),
            static_cast<int>(Val(S_ML_PARAMS, 0)), static_cast<int>(Val(S_MISC, 2))};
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
    SetScalars();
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
        if (list == kListName[l]) return static_cast<int>(Loaded.list[l].size());
    return -1;
}

std::string LoadedSource() {
    return LoadedName;
}

} // namespace energy_internal
