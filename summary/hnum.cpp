// hnum: the h-num of every helix of the helix file "fort.21", written with
// the helix records to "fort.22". The h-num of a helix is the mean, over its
// base pairs i.j, of coverage(i) + coverage(j) - 1, where the coverage of a
// base is the number of helix strands of the file that cover it.

#include "recio/recio.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace recio;

namespace {

const ColumnLayout Header_layout{lay::A(80)};
const ColumnLayout Helix_layout{lay::I(7, 5)};
const ColumnLayout Hnum_layout{lay::I(7, 4), lay::F(7, 1)};

constexpr int In = 21;
constexpr int Out = 22;

struct Helix {
    std::int32_t level = 0, length = 0, istart = 0, jstart = 0, energy = 0;
};

bool read_helix(Helix& h) {
    return read_fixed(In, Helix_layout, {h.level, h.length, h.istart, h.jstart, h.energy},
                      report_eof) == ReadStatus::ok;
}

// The two strands of a helix of positive length: bases [a, b] and [c, d].
void strands(const Helix& h, std::int64_t& a, std::int64_t& b, std::int64_t& c, std::int64_t& d) {
    a = h.istart;
    b = static_cast<std::int64_t>(h.istart) + h.length - 1;
    c = static_cast<std::int64_t>(h.jstart) - h.length + 1;
    d = h.jstart;
}

// Coverage kept as the strand intervals themselves: sorted starts and ends
// with prefix sums give the total coverage over any range of bases, so the
// memory follows the number of helices, not the base numbers in the file.
struct Coverage {
    std::vector<std::int64_t> starts, ends;
    std::vector<std::int64_t> start_sums, end_sums; // prefix sums, one longer

    void add(std::int64_t a, std::int64_t b) {
        starts.push_back(a);
        ends.push_back(b);
    }

    void finish() {
        std::sort(starts.begin(), starts.end());
        std::sort(ends.begin(), ends.end());
        start_sums.assign(starts.size() + 1, 0);
        end_sums.assign(ends.size() + 1, 0);
        for (std::size_t k = 0; k < starts.size(); ++k)
            start_sums[k + 1] = start_sums[k] + starts[k];
        for (std::size_t k = 0; k < ends.size(); ++k)
            end_sums[k + 1] = end_sums[k] + ends[k];
    }

    // Sum of coverage(b) over bases b <= t.
    __int128 upto(std::int64_t t) const {
        std::size_t ns = std::upper_bound(starts.begin(), starts.end(), t) - starts.begin();
        std::size_t ne = std::upper_bound(ends.begin(), ends.end(), t - 1) - ends.begin();
        __int128 s = static_cast<__int128>(ns) * (t + 1) - start_sums[ns];
        s -= static_cast<__int128>(ne) * t - end_sums[ne];
        return s;
    }

    __int128 over(std::int64_t a, std::int64_t b) const { return upto(b) - upto(a - 1); }
};

void hnum() {
    PaddedText header(80);
    read_fixed(In, Header_layout, {header}, report_none);

    // First pass: the strands of every helix. The records are kept, so the
    // second pass needs no second read of the file, which may be a pipe.
    Coverage cover;
    std::vector<Helix> helices;
    Helix h;
    for (long long record = 2; read_helix(h); ++record) {
        helices.push_back(h);
        if (h.length <= 0) continue;
        std::int64_t a, b, c, d;
        strands(h, a, b, c, d);
        if (a < 1 || c < 1)
            run_error("read_fixed", In, "fort.21",
                      "helix on line " + std::to_string(record) + " has a base number below 1");
        cover.add(a, b);
        cover.add(c, d);
    }
    cover.finish();

    // Second pass: one h-num line per helix record.
    text_copy(header.sub(32, 37), "h-num ");
    write_fixed(Out, Header_layout, {header});
    for (const Helix& k : helices) {
        float value = std::numeric_limits<float>::quiet_NaN(); // shown as asterisks
        if (k.length > 0) {
            std::int64_t a, b, c, d;
            strands(k, a, b, c, d);
            __int128 sum = cover.over(a, b) + cover.over(c, d) - k.length;
            value = static_cast<float>(static_cast<double>(sum)) / static_cast<float>(k.length);
        }
        write_fixed(Out, Hnum_layout, {k.level, k.length, k.istart, k.jstart, value});
    }
    stop_run("");
}

} // namespace

int main(int argc, char** argv) {
    return recio_main(argc, argv, hnum);
}
