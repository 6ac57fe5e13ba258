// helixlevels: writes the helix file of a save file (32-bit variant): every
// helix of pairs whose energy lies within a typed increment above vmin, with
// the energy level it falls into.

#include "recio/recio.h"
#include "savetools/savefile.h"
#include "savetools/saveops.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using namespace recio;

// Asks for the save file, the output name, the increment and the number of levels in that order,
// then streams one record per helix from helix_walk straight to channel 7, keeping no list. A
// failed read at the prompts after the save file ends the run quietly with status 0; a save file
// that read_save_file gives up on ends it with status 1.
const int HELIX_CHANNEL = 7;
const double SCALE = 100.0;

// Starts are 64-bit sums with the first-base offset: 2147483650 is written as 2147483647 rather
// than wrapping to a negative number.
std::int64_t clamp32(std::int64_t v) {
    return std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX);
}

void helixlevels() {
    auto save = savetools::read_save_file<std::int32_t>(false);
    if (!save) {
        write_free(6, {"STOP: Premature end of save file. "});
        exit_run(1);
    }
    const savetools::SaveFile<std::int32_t>& s = *save;

    write_fixed(6, ColumnLayout{lay::lit(" Enter helix file name "), lay::slash(), lay::lit(" >")});
    std::string name;
    if (read_fixed(5, ColumnLayout{lay::A(50)}, {InItem(name)}, report_eof | report_errors) !=
        ReadStatus::ok)
        stop_run("");
    open_channel(HELIX_CHANNEL, name, OpenStatus::unknown, Form::text, Access::write, false);

    const float shown_vmin = static_cast<float>(s.vmin) / 100.0f;
    const ColumnLayout vmin_prompt{lay::lit("vmin = "), lay::F(7, 1),
                                   lay::lit(". Enter energy increment >")};
    std::int32_t delta;
    for (;;) {
        write_fixed(6, vmin_prompt, {shown_vmin});
        float increment = 0;
        if (read_free(5, {InItem(increment)}, report_eof | report_errors) != ReadStatus::ok)
            stop_run("");
        // With scale 100, 1.5 gives 150 and ends the loop, -1 gives -100 and asks again, and
        // -0.005 truncates to 0 and is accepted.
        delta = savetools::scaled_increment(increment, SCALE);
        if (delta >= 0) break;
    }

    std::int32_t levels = 1;
    if (delta > 0) {
        write_fixed(6, ColumnLayout{lay::lit("Enter number of levels >")});
        // A delta of 500 with 6 levels makes steps of 500 / 5 = 100, so a pair 250 above vmin
        // falls into level (250 + 99) / 100 + 1 = 4. A count of 1 or less puts every helix in
        // level 1.
        if (read_free(5, {InItem(levels)}, report_eof | report_errors) != ReadStatus::ok)
            stop_run("");
    } else {
        write_fixed(6,
                    ColumnLayout{lay::lit("Energy increment = 0. Number of levels is set to 1.")});
    }

    write_fixed(HELIX_CHANNEL, ColumnLayout{lay::lit("   level  length istart jstart energy")});
    const ColumnLayout record{lay::I(7, 5)};
    savetools::helix_walk(s, delta, levels, [&](const savetools::Helix& h) {
        write_fixed(HELIX_CHANNEL, record,
                    {static_cast<long long>(h.level), static_cast<long long>(clamp32(h.length)),
                     static_cast<long long>(clamp32(h.istart)),
                     static_cast<long long>(clamp32(h.jstart)),
                     static_cast<long long>(clamp32(h.energy))});
    });
    close_channel(HELIX_CHANNEL);
    stop_run("");
}

} // namespace

int main(int argc, char** argv) {
    return recio::recio_main(argc, argv, helixlevels);
}
