// sscount: for every base of a ct file of several structures, the number of
// structures in which the base is unpaired. The ct file comes on the standard
// input, the counts go to the standard output.

#include "recio/recio.h"

#include <cstdint>
#include <vector>

using namespace recio;

namespace {

const ColumnLayout Header_layout{lay::I(5)};
const ColumnLayout Letter_layout{lay::X(6), lay::A(1)};

[[noreturn]] void stop_with(const char* message) {
    write_free(6, {message});
    exit_run(1);
}

} // namespace

// The whole run; it ends with exit_run.
void sscount() {
    // Tables grow with the base lines of the first structure, so their size
    // follows the input itself and not the number in its header.
    std::vector<std::int64_t> unpaired;
    std::vector<std::int32_t> historical;
    std::vector<char> letters;
    std::int64_t structures = 0;

    std::int32_t n = 0;
    if (read_fixed(5, Header_layout, {n}, report_eof) == ReadStatus::end_of_file)
        stop_with("STOP: No structures.");
    const std::int32_t bases = n;

    PaddedText line(80);
    PaddedText letter(1);
    std::int32_t previous = 0, next = 0, partner = 0, hist = 0;
    // The items of the reads of a base line, set up once.
    const InItem letter_item[] = {letter};
    const InItem number_items[] = {previous, next, partner, hist};
    const SubField numbers = line.sub(8, 80);
    std::int32_t plain[4];
    for (;;) {
        for (std::int32_t i = 0; i < bases; ++i) {
            // The record is looked at where it lies: a base line of plain
            // unsigned integers separated by blanks is taken from there. Any
            // other line (tabs, commas, signs, slashes, long numbers, a line
            // too short) is copied into its 80-column field and read by the
            // column and free-format reads, which settle it.
            std::string_view rec;
            if (read_record(5, rec, report_eof) == ReadStatus::end_of_file)
                stop_with("STOP: Truncated .ct file.");
            const std::string_view columns =
                rec.size() > 7 ? rec.substr(7, 73) : std::string_view();
            char base_letter;
            if (read_plain_ints(columns, plain, 4)) {
                base_letter = rec[6];
                partner = plain[2];
                hist = plain[3];
            } else {
                text_copy(line, rec);
                read_fixed_text(line, Letter_layout, letter_item);
                previous = next = partner = hist = 0;
                read_free_text(numbers, number_items);
                base_letter = letter.view()[0];
            }
            std::size_t k = static_cast<std::size_t>(i);
            if (k == unpaired.size()) {
                unpaired.push_back(0);
                historical.push_back(0);
                letters.push_back(' ');
            }
            historical[k] = hist;
            letters[k] = base_letter;
            unpaired[k] += partner == 0 ? 1 : 0;
        }
        ++structures;
        if (read_fixed(5, Header_layout, {n}, report_eof) == ReadStatus::end_of_file) break;
        if (n != bases) stop_with("STOP: Incorrect header in ct file.");
    }

    write_free(6, {static_cast<long long>(structures)});
    for (std::size_t k = 0; k < unpaired.size(); ++k) {
        write_free(6, {historical[k], static_cast<long long>(unpaired[k]), " ",
                       std::string_view(&letters[k], 1)});
    }
    exit_run(0);
}

#ifndef SSCOUNT_NO_MAIN
int main(int argc, char** argv) {
    return recio_main(argc, argv, sscount);
}
#endif
