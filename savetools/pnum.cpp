// pnum16 / pnum32: writes the p-num of every base of a save file, the number
// of partners it can pair with within a typed increment above vmin, after a
// helix filter has removed the pairs of helices shorter than the minimum
// helix length given as the first argument. One source built twice:
// PNUM_WIDTH 2 reads 16-bit entries (scale 10, erase value 16000), PNUM_WIDTH 4
// 32-bit entries (scale 100, erase value 999999).

#include "recio/recio.h"
#include "savetools/savefile.h"
#include "savetools/saveops.h"

#include <cstdint>
#include <string>

#ifndef PNUM_WIDTH
#error "PNUM_WIDTH must be 2 or 4"
#endif

namespace {

using namespace recio;

#if PNUM_WIDTH == 2
using Entry = std::int16_t;
const double SCALE = 10.0;
const Entry ERASE = 16000;
#elif PNUM_WIDTH == 4
using Entry = std::int32_t;
const double SCALE = 100.0;
const Entry ERASE = 999999;
#else
#error "PNUM_WIDTH must be 2 or 4"
#endif

const int PNUM_CHANNEL = 7;

void pnum() {
    std::int32_t m = 1;
    if (arg_count() >= 1) {
        PaddedText arg(50);
        get_arg(1, arg);
        std::int32_t v = 0;
        read_free_text(arg, {InItem(v)});
        if (v > 0) m = v;
    }

    auto save = savetools::read_save_file<Entry>(true);
    if (!save) stop_run("");
    const savetools::SaveFile<Entry>& s = *save;

    write_fixed(6, ColumnLayout{lay::lit(" Enter p-num file name "), lay::slash(), lay::lit(" >")});
    std::string name;
    if (read_fixed(5, ColumnLayout{lay::A(50)}, {InItem(name)}, report_eof | report_errors) !=
        ReadStatus::ok)
        stop_run("");
    open_channel(PNUM_CHANNEL, name, OpenStatus::unknown, Form::text, Access::write, false);

    const float shown_vmin = static_cast<float>(s.vmin) / static_cast<float>(SCALE);
    write_fixed(
        6, ColumnLayout{lay::lit("vmin = "), lay::F(7, 1), lay::lit(". Enter energy increment >")},
        {shown_vmin});
    float increment = 0;
    if (read_free(5, {InItem(increment)}, report_eof | report_errors) != ReadStatus::ok)
        stop_run("");
    const std::int32_t delta = savetools::scaled_increment(increment, SCALE);

    const std::vector<std::int32_t> counts = savetools::pnum_counts(s, delta, m, ERASE);
    for (std::size_t i = 0; i < counts.size(); ++i)
        write_free(PNUM_CHANNEL,
                   {static_cast<long long>(i + 1), static_cast<long long>(counts[i])});
    stop_run("");
}

} // namespace

int main(int argc, char** argv) {
    return recio::recio_main(argc, argv, pnum);
}
