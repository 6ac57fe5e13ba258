#include "layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plot {

std::vector<int> nested_pairs(const std::vector<int>& partner) {
    const int n = static_cast<int>(partner.size());
    std::vector<int> kept(partner.size(), 0);
    // 3' ends of the kept pairs still open at base i, innermost on top.
    std::vector<int> open;
    for (int i = 1; i <= n; ++i) {
        const int j = partner[static_cast<std::size_t>(i - 1)];
        if (j > i) {
            if (open.empty() || j < open.back()) {
                open.push_back(j);
                kept[static_cast<std::size_t>(i - 1)] = j;
                kept[static_cast<std::size_t>(j - 1)] = i;
            }
        } else if (j != 0 && j < i && !open.empty() && open.back() == i) {
            open.pop_back();
        }
    }
    return kept;
}

namespace {

Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
Point operator*(Point a, double s) {
    return {a.x * s, a.y * s};
}

Point unit(Point a) {
    const double l = std::hypot(a.x, a.y);
    return l > 0 ? a * (1 / l) : Point{0, 1};
}

// A pair whose inside is still to be placed: its bases' places and the
// direction in which its stem grows.
struct Pending {
    int i, j;
    Point pi, pj, dir;
};

} // namespace

namespace {

// Places the domain closed by the pair (i, j) with i at (0, 0), j at (1, 0)
// and its stem growing upward: loops as regular polygons, stems straight.
void place_domain(const std::vector<int>& pt, int i, int j, std::vector<Point>& place,
                  std::vector<Point>& away) {
    std::vector<Pending> work{{i, j, {0, 0}, {1, 0}, {0, 1}}};
    std::vector<int> ring;
    while (!work.empty()) {
        Pending p = work.back();
        work.pop_back();
        place[static_cast<std::size_t>(p.i)] = p.pi;
        place[static_cast<std::size_t>(p.j)] = p.pj;
        away[static_cast<std::size_t>(p.i)] = unit(p.pi - p.pj);
        away[static_cast<std::size_t>(p.j)] = unit(p.pj - p.pi);
        // The stem: each stacked pair one unit further along dir.
        while (p.j - p.i > 2 && pt[static_cast<std::size_t>(p.i) + 1] == p.j - 1) {
            ++p.i;
            --p.j;
            p.pi = p.pi + p.dir;
            p.pj = p.pj + p.dir;
            place[static_cast<std::size_t>(p.i)] = p.pi;
            place[static_cast<std::size_t>(p.j)] = p.pj;
            away[static_cast<std::size_t>(p.i)] = unit(p.pi - p.pj);
            away[static_cast<std::size_t>(p.j)] = unit(p.pj - p.pi);
        }
        // The loop closed by (i, j): its bases and branch pairs in order.
        ring.clear();
        ring.push_back(p.i);
        for (int k = p.i + 1; k < p.j;) {
            ring.push_back(k);
            const int q = pt[static_cast<std::size_t>(k)];
            if (q > k) {
                ring.push_back(q);
                k = q + 1;
            } else {
                ++k;
            }
        }
        ring.push_back(p.j);
        const int m = static_cast<int>(ring.size());
        const double step = 2 * std::numbers::pi / m;
        const double radius = 0.5 / std::sin(std::numbers::pi / m);
        const Point centre =
            (p.pi + p.pj) * 0.5 + p.dir * (radius * std::cos(std::numbers::pi / m));
        const Point ri = p.pi - centre, rj = p.pj - centre;
        // Going round from i, j is the last corner: that decides the sense.
        const double sense = ri.x * rj.y - ri.y * rj.x > 0 ? -1 : 1;
        const double a0 = std::atan2(ri.y, ri.x);
        for (int t = 1; t < m - 1; ++t) {
            const double a = a0 + sense * step * t;
            const int k = ring[static_cast<std::size_t>(t)];
            place[static_cast<std::size_t>(k)] = centre + Point{std::cos(a), std::sin(a)} * radius;
            away[static_cast<std::size_t>(k)] = unit(place[static_cast<std::size_t>(k)] - centre);
        }
        for (int t = 1; t < m - 2; ++t) {
            const int k = ring[static_cast<std::size_t>(t)];
            const int q = ring[static_cast<std::size_t>(t) + 1];
            if (pt[static_cast<std::size_t>(k)] != q) continue;
            const Point pk = place[static_cast<std::size_t>(k)];
            const Point pq = place[static_cast<std::size_t>(q)];
            work.push_back({k, q, pk, pq, unit((pk + pq) * 0.5 - centre)});
        }
    }
}

} // namespace

Layout radial_layout(const std::vector<int>& partner) {
    const int n = static_cast<int>(partner.size());
    Layout out;
    out.pos.assign(partner.size(), Point{});
    out.outward.assign(partner.size(), Point{0, -1});
    out.drawn.assign(partner.size(), false);
    if (n == 0) return out;

    // pt[k] of base k = 1..n (pt[0] unused): the nested pairs.
    const std::vector<int> kept = nested_pairs(partner);
    std::vector<int> pt(static_cast<std::size_t>(n) + 1, 0);
    for (int k = 1; k <= n; ++k) {
        pt[static_cast<std::size_t>(k)] = kept[static_cast<std::size_t>(k - 1)];
        out.drawn[static_cast<std::size_t>(k - 1)] = kept[static_cast<std::size_t>(k - 1)] != 0;
    }
    std::vector<Point> place(static_cast<std::size_t>(n) + 1);
    std::vector<Point> away(static_cast<std::size_t>(n) + 1, Point{0, -1});

    // The exterior loop on a straight line: unpaired bases a unit apart, each
    // domain standing on it, moved right until it clears the one before.
    double cursor = 0;     // where the next base may go
    double right = -1e300; // right edge of what is placed
    for (int k = 1; k <= n;) {
        const int q = pt[static_cast<std::size_t>(k)];
        if (q <= k) {
            place[static_cast<std::size_t>(k)] = {cursor, 0};
            right = std::max(right, cursor);
            cursor += 1;
            ++k;
            continue;
        }
        place_domain(pt, k, q, place, away);
        double lo = 0, hi = 0;
        for (int b = k; b <= q; ++b) {
            lo = std::min(lo, place[static_cast<std::size_t>(b)].x);
            hi = std::max(hi, place[static_cast<std::size_t>(b)].x);
        }
        const double shift = std::max(cursor, right + 1.5 - lo);
        for (int b = k; b <= q; ++b)
            place[static_cast<std::size_t>(b)].x += shift;
        right = hi + shift;
        cursor = shift + 2;
        k = q + 1;
    }
    for (int k = 1; k <= n; ++k) {
        out.pos[static_cast<std::size_t>(k - 1)] = place[static_cast<std::size_t>(k)];
        out.outward[static_cast<std::size_t>(k - 1)] = away[static_cast<std::size_t>(k)];
    }
    return out;
}

} // namespace plot
