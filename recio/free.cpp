// Free format: values separated by blanks, tabs and commas, over as many
// records as they need.

#include "recio/channel.h"

#include <bit>
#include <cstdio>

namespace recio {

using namespace detail;

namespace {

// ---------------------------------------------------------------------------
// Free-format input

// First position at or after p that is not a blank or a tab. Eight bytes
// are tested at once: the blank runs of a record are short and of varying
// length, and a loop per character costs several instructions per blank.
inline const char* skip_blanks(const char* p, const char* e) {
    for (;;) {
        while (e - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
            const std::uint64_t x = w ^ 0x2020202020202020ULL;
            if (x) {
                p += __builtin_ctzll(x) / 8;
                goto found;
            }
            p += 8;
        }
        while (p < e && *p == ' ')
            ++p;
    found:
        if (p < e && *p == '\t') {
            ++p;
            continue;
        }
        return p;
    }
}

// Reads the items from the records get_record(rec) fetches (false at the
// end of input), starting on a fresh record.
template <class GetRecord> Outcome scan_free(std::span<const InItem> items, GetRecord get_record) {
    std::string_view rec;
    if (!get_record(rec)) return Outcome::eof;
    const char* p = rec.data();
    const char* e = rec.data() + rec.size();
    bool after_value = false; // a value was just read, so one comma is a separator
    auto ends_value = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; };
    for (const InItem& dst : items) {
        // One comma after a value, blanks around it, is a separator. It is
        // looked for only when another value is wanted, so the blanks that
        // pad a record after its last value are never walked.
        p = skip_blanks(p, e);
        if (after_value && p < e && *p == ',') p = skip_blanks(p + 1, e);
        after_value = true;
        // Record ends up to the next value.
        while (p == e) {
            if (!get_record(rec)) return Outcome::eof;
            p = skip_blanks(rec.data(), rec.data() + rec.size());
            e = rec.data() + rec.size();
        }
        const char c = *p;
        if (c == '/') return Outcome::ok;
        if (c == ',') {
            // An empty value: the item keeps what it holds.
            ++p;
            after_value = false;
            continue;
        }
        {
            std::string_view tok;
            if ((c == '\'' || c == '"') &&
                (dst.kind == InItem::Text || dst.kind == InItem::Whole)) {
                const char* close = p + 1;
                while (close < e && *close != c)
                    ++close;
                tok = std::string_view(p + 1, static_cast<std::size_t>(close - p - 1));
                p = close < e ? close + 1 : close;
            } else {
                const char* q = p;
                while (q < e && !ends_value(*q))
                    ++q;
                tok = std::string_view(p, static_cast<std::size_t>(q - p));
                p = q;
            }
            switch (dst.kind) {
            case InItem::Int32:
                if (!convert_int_token(tok, *static_cast<std::int32_t*>(dst.ptr)))
                    return Outcome::error;
                break;
            case InItem::Real32:
                if (!convert_real_token(tok, *static_cast<float*>(dst.ptr))) return Outcome::error;
                break;
            case InItem::Real64:
                if (!convert_real_token(tok, *static_cast<double*>(dst.ptr))) return Outcome::error;
                break;
            case InItem::Text:
                text_copy(dst.field, tok);
                break;
            case InItem::Whole:
                static_cast<std::string*>(dst.ptr)->assign(tok);
                break;
            }
        }
    }
    return Outcome::ok;
}

} // namespace

// ---------------------------------------------------------------------------
// Free format

ReadStatus read_free(int ch, std::span<const InItem> items, unsigned report) {
    Channel& c = use_channel("read_free", ch, Access::read);
    check_text_channel("read_free", ch, c);
    prepare_read("read_free", ch, c);
    Outcome o = scan_free(
        items, [&](std::string_view& rec) { return next_record("read_free", ch, c, rec); });
    return conclude("read_free", ch, o, report);
}

ReadStatus read_free(int ch, std::initializer_list<InItem> items, unsigned report) {
    return read_free(ch, std::span<const InItem>(items.begin(), items.size()), report);
}

void read_free_text(std::string_view text, std::span<const InItem> items) {
    Outcome o = scan_free(items, one_record(text));
    if (o == Outcome::eof) fail_text("read_free_text", text, "end of text");
    if (o == Outcome::error) fail_text("read_free_text", text, "malformed number");
}

void read_free_text(std::string_view text, std::initializer_list<InItem> items) {
    read_free_text(text, std::span<const InItem>(items.begin(), items.size()));
}

void write_free(int ch, std::span<const OutItem> items) {
    Channel& c = use_channel("write_free", ch, Access::write);
    check_text_channel("write_free", ch, c);
    prepare_write(c);
    std::string& out = c.out;
    bool first = true;
    for (const OutItem& v : items) {
        switch (v.kind) {
        case OutItem::Int: {
            char tmp[32];
            int n = std::snprintf(tmp, sizeof tmp, " %lld", static_cast<long long>(v.i));
            out.append(tmp, static_cast<std::size_t>(n));
            break;
        }
        case OutItem::Real: {
            char tmp[64];
            int n = std::snprintf(tmp, sizeof tmp, " %.9g", v.r);
            out.append(tmp, static_cast<std::size_t>(n));
            break;
        }
        case OutItem::Text:
            if (first) out += ' ';
            out.append(v.t);
            break;
        }
        first = false;
    }
    if (items.empty()) out += ' ';
    out += '\n';
    finish_write("write_free", ch, c);
}

void write_free(int ch, std::initializer_list<OutItem> items) {
    write_free(ch, std::span<const OutItem>(items.begin(), items.size()));
}

} // namespace recio
