// Energy recursion: the free energy of a nested structure with declared
// pseudoknots, broken into loops by six mutually recursive operations.
//
// The operations call one another as deep as the structure nests, and a
// structure of 99,999 bases can nest 49,999 pairs. So the recursion does not
// use the machine stack: each pending operation is a frame on a heap stack,
// and a frame that needs the value of an enclosed part pushes a frame for it
// and resumes when that value comes back. A chain of two-pair loops (stacks,
// bulges, interior loops, and a stem continuing through its gap region) is
// walked within one frame. Every enclosed part is evaluated once; its value
// is reused wherever the loop rules need it.

#include <algorithm>
#include <climits>
#include <vector>

#include "energy.h"
#include "fold.h"

namespace {

// Terminal penalty of the pair (p, q): charged when neither base is C.
double AT(int p, int q, const fold* f) {
    return (f->seq[p] != 'C' && f->seq[q] != 'C') ? AT_PENALTY : 0.0;
}

double D(int a, int b, const fold* f) {
    return DangleEnergyWithPairs(a, b, f->pairs.data(), f->seq.c_str(), f->len);
}

enum Op : unsigned char { OP_F, OP_FZ, OP_FB, OP_PK, OP_FG };

// What the frame waits for while an enclosed part is evaluated.
enum Wait : unsigned char { W_PK, W_PAIR, W_ENCLOSING };

struct Frame {
    Op op;
    Wait wait = W_PAIR;
    bool leftPhase = false; // Fg: the scan has passed the inner pair
    bool enclosed = false;  // Fg: an enclosing pair was met
    bool stemSet = false;   // Fg: the stem term is known
    bool onlyPair = false;  // Fb: the first branch met is a pair
    int i, j;               // region a..b (F, Fz) or outer pair (Fb, Pk, Fg)
    int d = 0, e = 0;       // Fg: inner pair
    int pos = 0, r = 0;     // scan position and right end of the unpaired stretch
    int comp = 0;           // 5' end of the component being charged
    int branches = 0;
    int p1 = 0, q1 = 0; // Fb: first branch; Fg: enclosing pair
    int da = 0, db = 0; // Fb: stretch right of the first branch; Fg: stem stretch
    int stage = 0;      // Pk: enclosed parts evaluated so far
    int i1 = 0, x1 = 0, x = 0, y = 0, y1 = 0, j1 = 0; // Pk: the chain
    double sum = 0, held = 0, first = 0, result = 0;
    double acc = 0; // two-pair loops of the chain walked so far
};

Frame Make(Op op, int i, int j, int d = 0, int e = 0) {
    Frame fr{};
    fr.op = op;
    fr.i = i;
    fr.j = j;
    fr.d = d;
    fr.e = e;
    return fr;
}

// Moves the right-to-left scan of fr from fr.pos down to the next component,
// not passing lo. Returns false when the scan has passed lo;
// otherwise sets fr.comp to the component's 5' end and tells whether it is a
// pseudoknot. A component must lie inside the region: a partner on either
// side outside it is a crossing that no declared pseudoknot accounts for.
bool NextComponent(Frame& fr, int lo, const fold* f, bool* isPk) {
    for (; fr.pos >= lo; --fr.pos) {
        int s = f->pknots[fr.pos];
        if (s != -1) {
            if (s < lo || s > fr.pos) Stop("Error: Unclassified pknot!\n");
            fr.comp = s;
            *isPk = true;
            return true;
        }
        int p = f->pairs[fr.pos];
        if (p == -1) continue;
        if (p > fr.pos || p < lo) Stop("Error: Unclassified pknot!\n");
        fr.comp = p;
        *isPk = false;
        return true;
    }
    return false;
}

// Continues after a charged component: the next stretch ends left of it.
void PassComponent(Frame& fr) {
    fr.pos = fr.r = fr.comp - 1;
}

// Shape of the loop closed by (i, j), found without evaluating anything: a
// hairpin, a two-pair loop around the pair (*p, *q), or anything else (which
// includes every loop whose scan would stop).
enum Shape { HAIRPIN, TWO_PAIR, OTHER };

Shape LoopShape(int i, int j, const fold* f, int* p, int* q) {
    bool found = false;
    for (int pos = j - 1; pos > i; --pos) {
        if (f->pknots[pos] != -1) return OTHER;
        int s = f->pairs[pos];
        if (s == -1) continue;
        if (s > pos || s <= i || found) return OTHER;
        found = true;
        *p = s;
        *q = pos;
        pos = s;
    }
    return found ? TWO_PAIR : HAIRPIN;
}

// The same for a gap region: nothing met but the inner pair (HAIRPIN), the
// stem continuing through the enclosing pair (*p, *q) alone (TWO_PAIR), or
// anything else.
Shape GapShape(const Frame& fr, const fold* f, int* p, int* q) {
    bool leftPhase = false, enclosing = false;
    for (int pos = fr.j - 1; pos > fr.i; --pos) {
        if (f->pknots[pos] != -1) return OTHER;
        int s = f->pairs[pos];
        if (s == -1) continue;
        if (s > pos || s <= fr.i || leftPhase) return OTHER;
        if (s < fr.d) {
            enclosing = true;
            *p = s;
            *q = pos;
        } else if (s != fr.d) {
            return OTHER;
        }
        leftPhase = true;
        pos = s;
    }
    return enclosing ? TWO_PAIR : HAIRPIN;
}

// Exterior loop (F) and pseudoknot loop region (Fz).
bool StepF(Frame& fr, const fold* f, const double* v, Frame* child) {
    const bool z = fr.op == OP_FZ;
    if (!v) {
        fr.pos = fr.r = fr.j;
    } else {
        double t = *v + D(fr.pos + 1, fr.r, f);
        if (fr.wait == W_PK)
            t += z ? BETA_1P + 2 * BETA_2 : BETA_1;
        else
            t += AT(fr.comp, fr.pos, f) + (z ? BETA_2 : 0.0);
        if (z) t += BETA_3 * (fr.r - fr.pos);
        fr.sum += t;
        PassComponent(fr);
    }
    bool pk;
    if (NextComponent(fr, fr.i, f, &pk)) {
        fr.wait = pk ? W_PK : W_PAIR;
        *child = Make(pk ? OP_PK : OP_FB, fr.comp, fr.pos);
        return true;
    }
    fr.result = fr.sum + D(fr.i, fr.r, f);
    if (z) fr.result += BETA_3 * (fr.r - fr.i + 1);
    return false;
}

// The loop closed by the pair (i, j): hairpin, two-pair loop or multiloop.
bool StepFb(Frame& fr, const fold* f, const double* v, Frame* child) {
    const char* seq = f->seq.c_str();
    if (!v) {
        for (;;) {
            int p, q;
            Shape shape = LoopShape(fr.i, fr.j, f, &p, &q);
            if (shape == HAIRPIN) {
                fr.result = HairpinEnergy(fr.i, fr.j, seq);
                return false;
            }
            if (shape == OTHER) break;
            fr.acc += InteriorEnergy(fr.i, fr.j, p, q, seq);
            fr.i = p;
            fr.j = q;
        }
        fr.pos = fr.r = fr.j - 1;
    } else {
        double t = ALPHA_3 * (fr.r - fr.pos);
        if (fr.wait == W_PK)
            t += 2 * ALPHA_2 + *v + BETA_1M;
        else
            t += *v + ALPHA_2 + AT(fr.comp, fr.pos, f);
        fr.sum += t;
        // The dangle of the first branch's stretch counts only in a multiloop,
        // which is known once a second branch appears or the scan ends.
        if (fr.branches == 0) {
            fr.onlyPair = fr.wait == W_PAIR;
            fr.first = *v;
            fr.p1 = fr.comp;
            fr.q1 = fr.pos;
            fr.da = fr.pos + 1;
            fr.db = fr.r;
        } else {
            if (fr.branches == 1) fr.sum += D(fr.da, fr.db, f);
            fr.sum += D(fr.pos + 1, fr.r, f);
        }
        ++fr.branches;
        PassComponent(fr);
    }
    bool pk;
    if (NextComponent(fr, fr.i + 1, f, &pk)) {
        fr.wait = pk ? W_PK : W_PAIR;
        *child = Make(pk ? OP_PK : OP_FB, fr.comp, fr.pos);
        return true;
    }
    if (fr.branches == 0) {
        fr.result = HairpinEnergy(fr.i, fr.j, seq);
    } else if (fr.branches == 1 && fr.onlyPair) {
        fr.result = InteriorEnergy(fr.i, fr.j, fr.p1, fr.q1, seq) + fr.first;
    } else {
        if (fr.branches == 1) fr.sum += D(fr.da, fr.db, f);
        fr.result = fr.sum + ALPHA_1 + ALPHA_2 + AT(fr.i, fr.j, f) + ALPHA_3 * (fr.r - fr.i) +
                    D(fr.i + 1, fr.r, f);
    }
    return false;
}

// The gap region of a stem with outer pair (i, j) and inner pair (d, e).
bool StepFg(Frame& fr, const fold* f, const double* v, Frame* child) {
    const char* seq = f->seq.c_str();
    if (!v) {
        for (;;) {
            int p, q;
            Shape shape = fr.i + 1 > fr.j - 1 ? HAIRPIN : GapShape(fr, f, &p, &q);
            if (shape == HAIRPIN) {
                fr.result = InteriorEnergy(fr.i, fr.j, fr.d, fr.e, seq);
                return false;
            }
            if (shape == OTHER) break;
            fr.acc += InteriorEnergy(fr.i, fr.j, p, q, seq);
            fr.i = p;
            fr.j = q;
        }
        fr.pos = fr.r = fr.j - 1;
    } else {
        if (fr.wait == W_ENCLOSING) {
            // The stem continues through the enclosing pair.
            fr.sum += *v;
            fr.first = *v;
            fr.held += AT(fr.comp, fr.pos, f);
            fr.enclosed = true;
            fr.p1 = fr.comp;
            fr.q1 = fr.pos;
            fr.stemSet = true;
            fr.da = fr.pos;
            fr.db = fr.r;
            fr.leftPhase = true;
        } else {
            double t = *v + D(fr.pos + 1, fr.r, f) + ALPHA_3 * (fr.r - fr.pos);
            if (fr.wait == W_PK) {
                t += 2 * ALPHA_2 + BETA_1M;
            } else {
                t += ALPHA_2;
                fr.held += AT(fr.comp, fr.pos, f);
            }
            fr.sum += t;
            ++fr.branches;
        }
        PassComponent(fr);
    }
    bool pk;
    while (NextComponent(fr, fr.i + 1, f, &pk)) {
        int p = fr.comp;
        if (pk) {
            if (!fr.leftPhase && p <= fr.d) Stop("Error: Pseudoknot spans a gap matrix!\n");
            fr.wait = W_PK;
            *child = Make(OP_PK, p, fr.pos);
            return true;
        }
        if (fr.leftPhase || p > fr.e) {
            fr.wait = W_PAIR;
            *child = Make(OP_FB, p, fr.pos);
            return true;
        }
        if (p < fr.d) {
            fr.wait = W_ENCLOSING;
            *child = Make(OP_FG, p, fr.pos, fr.d, fr.e);
            return true;
        }
        if (p != fr.d) Stop("Impossible construction in pknot!\n");
        // The inner pair: its own loop is charged by the pseudoknot.
        fr.stemSet = true;
        fr.da = fr.pos;
        fr.db = fr.r;
        fr.leftPhase = true;
        PassComponent(fr);
    }
    if (fr.branches == 0 && !fr.enclosed) {
        fr.result = InteriorEnergy(fr.i, fr.j, fr.d, fr.e, seq);
    } else if (fr.branches == 0) {
        fr.result = InteriorEnergy(fr.i, fr.j, fr.p1, fr.q1, seq) + fr.first;
    } else {
        double stem = fr.stemSet ? D(fr.da + 1, fr.db, f) + ALPHA_3 * (fr.db - fr.da) : 0.0;
        // fr.r is now the left end of the leftmost component minus one.
        fr.result = fr.sum + fr.held + AT(fr.i, fr.j, f) + stem + ALPHA_1 + 2 * ALPHA_2 +
                    D(fr.i + 1, fr.r, f) + ALPHA_3 * (fr.r - fr.i);
    }
    return false;
}

// The partners of all bases as two segment trees (smallest and largest
// partner over each range), so that the probes of a pseudoknot find their
// position in logarithmic time: probing base by base would make pseudoknots
// nested in each other's outer loop regions cost quadratic time. Built on
// first use.
class PartnerIndex {
  public:
    void Build(const std::vector<int>& pairs) {
        n_ = static_cast<int>(pairs.size());
        size_ = 1;
        while (size_ < n_)
            size_ *= 2;
        min_.assign(2 * size_, INT_MAX);
        max_.assign(2 * size_, -1);
        for (int q = 0; q < n_; ++q) {
            min_[size_ + q] = pairs[q] >= 0 ? pairs[q] : INT_MAX;
            max_[size_ + q] = pairs[q];
        }
        for (int k = size_ - 1; k >= 1; --k) {
            min_[k] = std::min(min_[2 * k], min_[2 * k + 1]);
            max_[k] = std::max(max_[2 * k], max_[2 * k + 1]);
        }
        built_ = true;
    }
    bool Built() const { return built_; }
    // First q in l..r paired to a partner below bound, or -1.
    int FirstBelow(int l, int r, int bound) const { return First(1, 0, size_ - 1, l, r, bound); }
    // Last q in l..r paired to a partner above bound, or -1.
    int LastAbove(int l, int r, int bound) const { return Last(1, 0, size_ - 1, l, r, bound); }

  private:
    int First(int k, int nl, int nr, int l, int r, int bound) const {
        if (nr < l || nl > r || min_[k] >= bound) return -1;
        if (nl == nr) return nl;
        int mid = (nl + nr) / 2;
        int q = First(2 * k, nl, mid, l, r, bound);
        return q != -1 ? q : First(2 * k + 1, mid + 1, nr, l, r, bound);
    }
    int Last(int k, int nl, int nr, int l, int r, int bound) const {
        if (nr < l || nl > r || max_[k] <= bound) return -1;
        if (nl == nr) return nl;
        int mid = (nl + nr) / 2;
        int q = Last(2 * k + 1, mid + 1, nr, l, r, bound);
        return q != -1 ? q : Last(2 * k, nl, mid, l, r, bound);
    }
    int n_ = 0, size_ = 1;
    bool built_ = false;
    std::vector<int> min_, max_;
};

// Finds the two inner pairs of the pseudoknot i..j and checks the chain
// i < i1 < y < y1 < x1 < x < j1 < j before anything inside is evaluated.
// Step 1 probes x+1, then onwards while below j; step 2 probes y-1, then
// downwards while above i. A probe outside i..j fails: the chain lies
// between the pseudoknot's ends.
void LocatePk(Frame& fr, const fold* f, PartnerIndex& index) {
    const int i = fr.i, j = fr.j;
    const std::vector<int>& pairs = f->pairs;
    if (!index.Built()) index.Build(pairs);
    fr.x = pairs[i];
    fr.y = pairs[j];
    int lo = std::max(fr.x + 1, i), hi = std::min(std::max(fr.x + 1, j - 1), j);
    int q = lo <= hi ? index.FirstBelow(lo, hi, fr.x) : -1;
    if (q == -1) Stop("Illegal Pseudoknot closed by %d-%d\n", i, j);
    fr.j1 = q;
    fr.y1 = pairs[q];
    lo = std::max(std::min(fr.y - 1, i + 1), i);
    hi = std::min(fr.y - 1, j);
    q = lo <= hi ? index.LastAbove(lo, hi, fr.y1) : -1;
    if (q == -1) Stop("Error: Can't locate inner pair in Pk!\n");
    fr.i1 = q;
    fr.x1 = pairs[q];
    if (!(i < fr.i1 && fr.i1 < fr.y && fr.y < fr.y1 && fr.y1 < fr.x1 && fr.x1 < fr.x &&
          fr.x < fr.j1 && fr.j1 < j))
        Stop("Error: Malformed pseudoknot %d-%d!\n", i, j);
}

// Pseudoknot i..j: the two gap regions and the three loop regions.
bool StepPk(Frame& fr, const fold* f, PartnerIndex& index, const double* v, Frame* child) {
    if (!v)
        LocatePk(fr, f, index);
    else
        fr.sum += *v;
    switch (fr.stage++) {
    case 0:
        *child = Make(OP_FG, fr.i, fr.x, fr.i1, fr.x1);
        return true;
    case 1:
        *child = Make(OP_FG, fr.y, fr.j, fr.y1, fr.j1);
        return true;
    case 2:
        *child = Make(OP_FZ, fr.i1 + 1, fr.y - 1);
        return true;
    case 3:
        *child = Make(OP_FZ, fr.y1 + 1, fr.x1 - 1);
        return true;
    case 4:
        *child = Make(OP_FZ, fr.x + 1, fr.j1 - 1);
        return true;
    default:
        break;
    }
    fr.result = fr.sum + 2 * BETA_2 + AT(fr.i, fr.x, f) + AT(fr.i1, fr.x1, f) + AT(fr.y, fr.j, f) +
                AT(fr.y1, fr.j1, f);
    return false;
}

// Advances fr; v is the value of the enclosed part it waited for (none at
// its start). Returns true with *child set when it needs another part.
bool Step(Frame& fr, const fold* f, PartnerIndex& index, const double* v, Frame* child) {
    switch (fr.op) {
    case OP_F:
    case OP_FZ:
        return StepF(fr, f, v, child);
    case OP_FB:
        return StepFb(fr, f, v, child);
    case OP_FG:
        return StepFg(fr, f, v, child);
    case OP_PK:
        return StepPk(fr, f, index, v, child);
    }
    return false;
}

double Run(Frame start, const fold* f) {
    std::vector<Frame> stack;
    PartnerIndex index;
    stack.push_back(start);
    double value = 0;
    bool returned = false;
    while (!stack.empty()) {
        Frame child;
        if (Step(stack.back(), f, index, returned ? &value : nullptr, &child)) {
            stack.push_back(child);
            returned = false;
        } else {
            value = stack.back().acc + stack.back().result;
            stack.pop_back();
            returned = true;
        }
    }
    return value;
}

} // namespace

double ScoreFold(const fold* f) {
    return EnergyF(0, f->len - 1, f);
}

double EnergyF(int a, int b, const fold* f) {
    return Run(Make(OP_F, a, b), f);
}

double EnergyFb(int i, int j, const fold* f) {
    return Run(Make(OP_FB, i, j), f);
}

double EnergyPk(int i, int j, const fold* f) {
    return Run(Make(OP_PK, i, j), f);
}

double EnergyFz(int a, int b, const fold* f) {
    return Run(Make(OP_FZ, a, b), f);
}

double EnergyFg(int i, int d, int e, int j, const fold* f) {
    return Run(Make(OP_FG, i, j, d, e), f);
}
