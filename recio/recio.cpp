// Temporary bodies; replaced by the full layer.
#include "recio/recio.h"

#include <cstdlib>

namespace recio {

PaddedText::PaddedText(std::size_t n, std::string_view init) : chars_(n, ' ') {
    text_copy(whole(), init);
}
char& PaddedText::at(std::size_t pos) {
    return chars_[pos - 1];
}
char PaddedText::at(std::size_t pos) const {
    return chars_[pos - 1];
}
SubField PaddedText::sub(std::size_t p, std::size_t q) {
    return {chars_.data() + p - 1, q - p + 1};
}
std::string_view PaddedText::trimmed() const {
    return trim_right(chars_);
}
void PaddedText::clear() {
    chars_.assign(chars_.size(), ' ');
}
std::string_view trim_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}
void text_copy(SubField dest, std::string_view src) {
    for (std::size_t i = 0; i < dest.len; ++i)
        dest.data[i] = i < src.size() ? src[i] : ' ';
}
bool text_equal(std::string_view, std::string_view) {
    return false;
}
int text_index(std::string_view, std::string_view) {
    return 0;
}
int arg_count() {
    return 0;
}
void get_arg(int, SubField) {}
void get_arg(int, std::string&) {}
std::string_view program_name() {
    return "tool";
}
bool open_channel(int, std::string_view, OpenStatus, Form, bool) {
    return false;
}
void close_channel(int) {}
void rewind_channel(int) {}
ReadStatus read_fixed(int, const ColumnLayout&, std::span<const InItem>, unsigned) {
    return ReadStatus::end_of_file;
}
ReadStatus read_fixed(int ch, const ColumnLayout& l, std::initializer_list<InItem> items,
                      unsigned r) {
    return read_fixed(ch, l, std::span<const InItem>(items.begin(), items.size()), r);
}
void write_fixed(int, const ColumnLayout&, std::span<const OutItem>) {}
void write_fixed(int, const ColumnLayout&, std::initializer_list<OutItem>) {}
void read_fixed_text(std::string_view, const ColumnLayout&, std::span<const InItem>) {}
void read_fixed_text(std::string_view, const ColumnLayout&, std::initializer_list<InItem>) {}
void write_fixed_text(SubField, const ColumnLayout&, std::span<const OutItem>) {}
void write_fixed_text(SubField, const ColumnLayout&, std::initializer_list<OutItem>) {}
ReadStatus read_free(int, std::span<const InItem>, unsigned) {
    return ReadStatus::end_of_file;
}
ReadStatus read_free(int, std::initializer_list<InItem>, unsigned) {
    return ReadStatus::end_of_file;
}
void read_free_text(std::string_view, std::span<const InItem>) {}
void read_free_text(std::string_view, std::initializer_list<InItem>) {}
void write_free(int, std::span<const OutItem>) {}
void write_free(int, std::initializer_list<OutItem>) {}
ReadStatus read_binary(int, std::span<const BinItem>, unsigned) {
    return ReadStatus::end_of_file;
}
ReadStatus read_binary(int, std::initializer_list<BinItem>, unsigned) {
    return ReadStatus::end_of_file;
}
void exit_run(int c) {
    std::exit(c);
}
void stop_run(std::string_view) {
    std::exit(0);
}
void run_error(std::string_view, int, std::string_view) {
    std::exit(2);
}
int recio_main(int, char**, void (*tool)()) {
    tool();
    exit_run(0);
}

} // namespace recio
