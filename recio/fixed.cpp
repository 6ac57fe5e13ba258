// Fixed-column layouts: padded text fields, number conversion, the
// formatting of records and the walk of a layout over records.

#include "recio/channel.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace recio {

using namespace detail;

namespace detail {

// ---------------------------------------------------------------------------
// Number conversion

// Integer: optional sign, then digits only.
bool convert_int_token(std::string_view t, std::int32_t& v) {
    // Counts the sign characters to skip, 0 or 1. When it equals the size, the token is empty or a
    // bare sign, and the next line rejects it before t[0] is read again.
    const std::size_t digits = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    // The character after the sign must be a digit. Without this test "+-5" would pass, since the
    // '+' is skipped below and from_chars accepts the '-' that follows.
    if (digits == t.size() || t[digits] < '0' || t[digits] > '9') return false;
    // from_chars takes a '-' but not a '+'.
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    const char* last = t.data() + t.size();
    const auto res = std::from_chars(first, last, v);
    // Both tests are needed: ec catches a value outside 32 bits, such as 3000000000, and ptr
    // catches trailing characters, since from_chars stops at the 'x' of "12x" and still reports
    // success.
    return res.ec == std::errc() && res.ptr == last;
}

// A number field of a fixed layout without its blanks; all blanks read as 0.
std::string_view squeeze_blanks(std::string_view f, std::string& buf) {
    // The result views either f itself or buf, so it holds only until buf changes or the record
    // behind f goes away. "1 2" becomes "12"; an empty f, as from a field past the end of a short
    // record, becomes "0".
    if (f.find(' ') == std::string_view::npos && !f.empty()) return f;
    buf.clear();
    for (char c : f)
        if (c != ' ') buf += c;
    if (buf.empty()) buf = "0";
    return buf;
}

// Real: optional sign, digits with an optional point, optional exponent.
template <class T> bool convert_real_token(std::string_view t, T& v) {
    std::size_t i = 0, n = t.size();
    bool neg = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
    }
    // The token is checked by hand first, so that forms from_chars would accept, such as "inf" or
    // "nan", are refused. start marks the first character after the sign; the sign is kept in neg
    // and applied at the end.
    std::size_t start = i;
    int digits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "-"
    // do not.
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        int ed = 0;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i, ++ed;
        // An exponent letter needs at least one digit after it: "1e" and "1e+" are refused instead
        // of being read as 1.
        if (ed == 0) return false;
    }
    if (i != n) return false;
    // from_chars takes neither a leading '+' nor a leading '.' without digits
    // before it everywhere, so hand it a clean copy.
    char tmp[512];
    std::size_t len = 0;
    // "-.5" has start at 1 and is copied as "0.5"; the minus comes back from neg after the
    // conversion.
    if (t[start] == '.') tmp[len++] = '0';
    for (std::size_t k = start; k < n; ++k) {
        if (len + 1 >= sizeof tmp) {
            // Very long numbers: fall back to strtod on a heap copy.
            std::string s(t.substr(start));
            errno = 0;
            double d = std::strtod(s.c_str(), nullptr);
            // ERANGE is also set on underflow, so only an infinite result is refused here and a
            // tiny one is kept. The second isinf test, after the cast, catches a double that is
            // too large for a float.
            if (errno == ERANGE && std::isinf(d)) return false;
            v = static_cast<T>(neg ? -d : d);
            if (std::isinf(static_cast<double>(v))) return false;
            return true;
        }
        tmp[len++] = t[k];
    }
    T r{};
    auto res = std::from_chars(tmp, tmp + len, r, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is not a number of the type.
        double d = std::strtod(std::string(tmp, len).c_str(), nullptr);
        // from_chars reports the same error for both directions, so the size of the strtod result
        // tells them apart. For a float, 1e50 gives a value of at least 1 and fails, while 1e-50
        // is below 1 and is stored as zero.
        if (std::fabs(d) >= 1) return false;
        r = 0;
    } else if (res.ec != std::errc() || res.ptr != tmp + len) {
        return false;
    }
    v = neg ? -r : r;
    return true;
}

// The template body is in this source file, so a caller in another one can link only to the types
// instantiated here.
template bool convert_real_token<float>(std::string_view, float&);
template bool convert_real_token<double>(std::string_view, double&);

} // namespace detail

namespace {

// ---------------------------------------------------------------------------
// Output formatting

void put_int(std::string& out, std::int64_t v, int w) {
    char tmp[32];
    int n = std::snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(v));
    if (w <= 0) return;
    // A number is never cut to fit: -123 needs four columns, so width 3 gives "***", while 42 in
    // width 5 gives three blanks and "42".
    if (n > w) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    out.append(static_cast<std::size_t>(w - n), ' ');
    out.append(tmp, static_cast<std::size_t>(n));
}

// Fw.d: round to nearest, halves away from zero, on the exact binary value;
// a leading zero when there is room; a negative value keeps its sign.
void put_fixed_real(std::string& out, double v, int w, int d) {
    if (w <= 0) return;
    if (d < 0) d = 0;
    if (d > 300) d = 300;
    if (!std::isfinite(v)) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    // signbit, unlike v < 0, also sees negative zero. The sign survives rounding to zero: -0.001
    // with width 6 and 2 decimals gives " -0.00".
    bool neg = std::signbit(v);
    double a = std::fabs(v);
    // An exact half in the last decimal: a * 2^(d+1) is an odd integer.
    double scaled = std::ldexp(a, d + 1);
    // printf commonly rounds an exact half to the even digit, so the value is nudged up by the
    // smallest step first. With d = 2, 0.125 * 8 is 1, which is odd, so it prints as 0.13 and not
    // 0.12. With d = 0, 2.5 * 2 is 5 and gives 3.
    if (std::isfinite(scaled) && scaled == std::floor(scaled) && std::fmod(scaled, 2.0) == 1.0)
        a = std::nextafter(a, INFINITY);
    char tmp[400];
    int n = std::snprintf(tmp, sizeof tmp, "%.*f", d, a);
    // The text may outgrow tmp: 1e200 with 200 decimals needs 402 characters. Such a value is
    // shown as asterisks, like one too wide for its field.
    if (n < 0 || n >= static_cast<int>(sizeof tmp)) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    std::string_view digits(tmp, static_cast<std::size_t>(n));
    if (d == 0) {
        // The decimal point is always written.
        tmp[n++] = '.';
        digits = std::string_view(tmp, static_cast<std::size_t>(n));
    }
    std::size_t need = digits.size() + (neg ? 1 : 0);
    // 0.5 with width 2 and 1 decimal becomes ".5", and -0.5 with width 3 becomes "-.5". Only a
    // zero before the point may go; any other digit that does not fit leads to asterisks.
    if (need > static_cast<std::size_t>(w) && digits[0] == '0' && digits.size() > 1) {
        digits.remove_prefix(1); // drop the leading zero when there is no room
        need -= 1;
    }
    if (need > static_cast<std::size_t>(w)) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    out.append(static_cast<std::size_t>(w) - need, ' ');
    if (neg) out += '-';
    out.append(digits);
}

// Short text is set against the right edge and long text keeps its first w characters: in width 5
// "ab" gets three blanks before it, in width 3 "abcde" becomes "abc".
void put_text_field(std::string& out, std::string_view t, int w) {
    if (w <= 0) return;
    std::size_t uw = static_cast<std::size_t>(w);
    if (t.size() >= uw) {
        out.append(t.substr(0, uw));
    } else {
        out.append(uw - t.size(), ' ');
        out.append(t);
    }
}

bool has_data_item(const ColumnLayout& layout) {
    return layout.has_data;
}

// Calls step(item) for each item of the layout, as many times as its repeat
// count says, until step returns false; false then.
template <class Step> bool each_layout_item(const ColumnLayout& layout, Step step) {
    // A repeat count applies to a single item, and one of zero or less skips it. The false from
    // step leaves both loops at once, which is how the callers stop in the middle of a layout.
    for (const LayoutItem& it : layout.items) {
        const int reps = it.repeat < 0 ? 0 : it.repeat;
        for (int r = 0; r < reps; ++r)
            if (!step(it)) return false;
    }
    return true;
}

// Builds the records of a fixed-column write; end_record is called with each
// finished record. Returns false when an item does not fit its layout item.
template <class EndRecord>
void format_fixed(std::string_view op, int ch, const ColumnLayout& layout,
                  std::span<const OutItem> items, std::string& rec, EndRecord end_record) {
    std::size_t next = 0;
    bool data_items = has_data_item(layout);
    // The loop below ends only when the values are used up. A layout without a data item would
    // never take one and would produce records forever.
    if (!items.empty() && !data_items) fail(op, ch, "layout has no item for a value");
    for (;;) {
        const bool whole = each_layout_item(layout, [&](const LayoutItem& it) {
            switch (it.kind) {
            case LayoutItem::Literal:
                rec.append(it.text);
                break;
            case LayoutItem::X:
                if (it.width > 0) rec.append(static_cast<std::size_t>(it.width), ' ');
                break;
            // What follows the slash goes into a fresh record. A slash at the very end of the
            // layout therefore yields an empty record after the one it closes.
            case LayoutItem::Slash:
                end_record(rec);
                rec.clear();
                break;
            case LayoutItem::I:
            case LayoutItem::F:
            case LayoutItem::A: {
                // Output stops at the first data item that has no value left, after the literals
                // and blanks before it are written. With I3, a literal ", " and I3, the single
                // value 1 gives "  1, ".
                if (next == items.size()) return false;
                const OutItem& v = items[next++];
                if (it.kind == LayoutItem::I) {
                    // A real is accepted in an integer field and cut toward zero, so 2.9 prints as
                    // 2. The bound of 9.2e18 keeps the cast inside the range of a 64-bit integer,
                    // and NaN and infinities are refused.
                    if (v.kind == OutItem::Int)
                        put_int(rec, v.i, it.width);
                    else if (v.kind == OutItem::Real && std::isfinite(v.r) &&
                             std::fabs(v.r) < 9.2e18)
                        put_int(rec, static_cast<std::int64_t>(v.r), it.width);
                    else
                        fail(op, ch, "value does not match an integer field");
                } else if (it.kind == LayoutItem::F) {
                    if (v.kind == OutItem::Real)
                        put_fixed_real(rec, v.r, it.width, it.decimals);
                    else if (v.kind == OutItem::Int)
                        put_fixed_real(rec, static_cast<double>(v.i), it.width, it.decimals);
                    else
                        fail(op, ch, "value does not match a real field");
                } else {
                    if (v.kind != OutItem::Text) fail(op, ch, "value does not match a text field");
                    put_text_field(rec, v.t, it.width);
                }
                break;
            }
            }
            return true;
        });
        // Testing for used-up values before starting over avoids an extra record: four values in a
        // layout of two fields give exactly two records. rec is left uncleared after the last
        // end_record, because write_fixed_text takes its result from it.
        if (!whole || next == items.size()) {
            end_record(rec);
            return;
        }
        // The layout is used again from its start on a new record.
        end_record(rec);
        rec.clear();
    }
}

// ---------------------------------------------------------------------------
// Fixed-column input

// Walks a layout over records. get_record(rec) fetches the next record
// (false at the end of input).
template <class GetRecord>
Outcome scan_fixed(std::string_view op, int ch, const ColumnLayout& layout,
                   std::span<const InItem> items, GetRecord get_record) {
    std::string_view rec;
    // A record is fetched before the layout is looked at, so a read with no items still consumes
    // one.
    if (!get_record(rec)) return Outcome::eof;
    std::size_t col = 0; // columns consumed
    std::size_t next = 0;
    bool data_items = has_data_item(layout);
    if (!items.empty() && !data_items) fail(op, ch, "layout has no item for a value");
    std::string number; // a number field without its blanks
    // col moves by the full width even beyond the end of the record, and the field is then short
    // or empty. A short record thus reads as if padded with blanks: missing numbers become 0 and
    // missing text becomes blanks.
    auto field = [&](int w) {
        std::size_t uw = w < 0 ? 0 : static_cast<std::size_t>(w);
        std::string_view f;
        if (col < rec.size()) f = rec.substr(col, uw);
        col += uw;
        return f;
    };
    Outcome result = Outcome::ok;
    // Returning false ends the walk through each_layout_item, and result carries the reason out,
    // which may also be ok.
    auto stop = [&result](Outcome o) {
        result = o;
        return false;
    };
    for (;;) {
        if (!each_layout_item(layout, [&](const LayoutItem& it) {
                switch (it.kind) {
                case LayoutItem::Literal:
                    col += it.text.size();
                    break;
                case LayoutItem::X:
                    if (it.width > 0) col += static_cast<std::size_t>(it.width);
                    break;
                case LayoutItem::Slash:
                    // The unread rest of the current record is dropped. This happens even when all
                    // items are filled, so a slash before the next data item can still end in eof.
                    if (!get_record(rec)) return stop(Outcome::eof);
                    col = 0;
                    break;
                case LayoutItem::I:
                case LayoutItem::F:
                case LayoutItem::A: {
                    if (next == items.size()) return stop(Outcome::ok);
                    // Items are stored one by one, so those before a failing field keep their new
                    // values.
                    const InItem& dst = items[next++];
                    std::size_t start = col;
                    std::string_view f = field(it.width);
                    if (it.kind == LayoutItem::A) {
                        if (dst.kind == InItem::Text) {
                            text_copy(dst.field, f);
                        } else if (dst.kind == InItem::Whole) {
                            // A file name: the whole rest of the record.
                            auto* s = static_cast<std::string*>(dst.ptr);
                            if (start < rec.size())
                                s->assign(rec.substr(start));
                            else
                                s->clear();
                            // The whole rest counts as consumed whatever the field width, so later
                            // fields on this record come out empty. col stays put if it is already
                            // past the end.
                            col = rec.size() > col ? rec.size() : col;
                        } else {
                            fail(op, ch, "a text field is read into a number");
                        }
                    } else if (dst.kind == InItem::Int32) {
                        if (it.kind != LayoutItem::I) return stop(Outcome::error);
                        std::int32_t v = 0;
                        if (!convert_int_token(squeeze_blanks(f, number), v))
                            return stop(Outcome::error);
                        *static_cast<std::int32_t*>(dst.ptr) = v;
                    } else if (dst.kind == InItem::Real32 || dst.kind == InItem::Real64) {
                        // A real from Iw or Fw.d: the field without its blanks.
                        const std::string_view t = squeeze_blanks(f, number);
                        // The layout's decimals play no part in reading: "314" in an F field with
                        // 2 decimals is 314. The token may view number, which the next field
                        // overwrites, so it is converted at once.
                        if (dst.kind == InItem::Real32) {
                            if (!convert_real_token(t, *static_cast<float*>(dst.ptr)))
                                return stop(Outcome::error);
                        } else if (!convert_real_token(t, *static_cast<double*>(dst.ptr))) {
                            return stop(Outcome::error);
                        }
                    } else {
                        fail(op, ch, "a number field is read into a text");
                    }
                    break;
                }
                }
                return true;
            }))
            return result;
        if (next == items.size()) return Outcome::ok;
        // Items remain, so the layout starts again at column 0 of a new record; the rest of the
        // old one is ignored.
        if (!get_record(rec)) return Outcome::eof;
        col = 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Padded text

PaddedText::PaddedText(std::size_t n, std::string_view init) : chars_(n, ' ') {
    text_copy(whole(), init);
}

// Positions count from 1, so 0 is refused as well as anything past the last character.
char& PaddedText::at(std::size_t pos) {
    if (pos < 1 || pos > chars_.size()) fail("text position", -1, "position outside the field");
    return chars_[pos - 1];
}

char PaddedText::at(std::size_t pos) const {
    if (pos < 1 || pos > chars_.size()) fail("text position", -1, "position outside the field");
    return chars_[pos - 1];
}

SubField PaddedText::sub(std::size_t p, std::size_t q) {
    // p and q are both included: sub(3, 5) starts at offset 2 with length 3. q = p - 1 is allowed
    // and gives an empty sub-field. Testing q against the size first keeps q + 1 from wrapping
    // around.
    if (p < 1 || q > chars_.size() || p > q + 1)
        fail("sub-field", -1, "positions outside the field");
    return {chars_.data() + p - 1, q + 1 - p};
}

std::string_view PaddedText::trimmed() const {
    return trim_right(chars_);
}

void PaddedText::clear() {
    std::memset(chars_.data(), ' ', chars_.size());
}

ColumnLayout::ColumnLayout(std::initializer_list<LayoutItem> l) : items(l) {
    // An item with repeat 0 does not count as data, because the walk would skip it. format_fixed
    // relies on this to be sure that each pass over the layout takes a value.
    for (const LayoutItem& it : items)
        if ((it.kind == LayoutItem::I || it.kind == LayoutItem::F || it.kind == LayoutItem::A) &&
            it.repeat > 0)
            has_data = true;
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Pads with blanks on the right or cuts: "abc" into 5 characters gives "abc" and two blanks,
// "abcdef" into 4 gives "abcd". Source and target may overlap, so the move must come before the
// blanks, which could otherwise wipe out source characters.
void text_copy(SubField dest, std::string_view src) {
    std::size_t n = src.size() < dest.len ? src.size() : dest.len;
    if (n > 0) std::memmove(dest.data, src.data(), n);
    if (dest.len > n) std::memset(dest.data + n, ' ', dest.len - n);
}

bool text_equal(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    if (a.substr(0, n) != b.substr(0, n)) return false;
    // The tail of the longer text must be all blanks, so "ab" equals "ab  " but not "abc". With
    // equal lengths the tail is empty.
    std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    for (char c : rest)
        if (c != ' ') return false;
    return true;
}

// The result counts from 1, leaving 0 to mean not found. An empty pattern is found at 1.
int text_index(std::string_view text, std::string_view pattern) {
    std::size_t p = text.find(pattern);
    return p == std::string_view::npos ? 0 : static_cast<int>(p + 1);
}

// ---------------------------------------------------------------------------
// Fixed-column records

ReadStatus read_fixed(int ch, const ColumnLayout& layout, std::span<const InItem> items,
                      unsigned report) {
    Channel& c = use_channel("read_fixed", ch, Access::read);
    check_text_channel("read_fixed", ch, c);
    // Pending output on this channel must be out before the first record is fetched, or the read
    // would start from the wrong place in the file.
    prepare_read("read_fixed", ch, c);
    Outcome o = scan_fixed("read_fixed", ch, layout, items, [&](std::string_view& rec) {
        return next_record("read_fixed", ch, c, rec);
    });
    // The report bits decide whether the end of the file or a malformed number comes back as a
    // status or goes to fail.
    return conclude("read_fixed", ch, o, report);
}

ReadStatus read_fixed(int ch, const ColumnLayout& layout, std::initializer_list<InItem> items,
                      unsigned report) {
    return read_fixed(ch, layout, std::span<const InItem>(items.begin(), items.size()), report);
}

void write_fixed(int ch, const ColumnLayout& layout, std::span<const OutItem> items) {
    Channel& c = use_channel("write_fixed", ch, Access::write);
    check_text_channel("write_fixed", ch, c);
    // Has to run before anything is added to the output: after a read it moves the file position
    // back to the first unread byte and drops the read buffer.
    prepare_write(c);
    std::string& out = c.out;
    // Records are built straight into the channel's output buffer.
    std::string rec;
    format_fixed("write_fixed", ch, layout, items, rec, [&](std::string& r) {
        out.append(r);
        out += '\n';
    });
    // Output normally stays in memory until it reaches write_flush_at; channel 0 and descriptor 2
    // are written out at once.
    finish_write("write_fixed", ch, c);
}

void write_fixed(int ch, const ColumnLayout& layout, std::initializer_list<OutItem> items) {
    write_fixed(ch, layout, std::span<const OutItem>(items.begin(), items.size()));
}

// Writes the text as it is, without a layout or a width. A line feed inside it would split it into
// several records for a later reader.
void write_record(int ch, std::string_view text) {
    Channel& c = use_channel("write_fixed", ch, Access::write);
    check_text_channel("write_fixed", ch, c);
    prepare_write(c);
    c.out.append(text);
    c.out += '\n';
    finish_write("write_fixed", ch, c);
}

void read_fixed_text(std::string_view text, const ColumnLayout& layout,
                     std::span<const InItem> items) {
    // There is no channel here, so -1 stands in for its number, and no report mask: both eof and
    // error go to fail_text.
    Outcome o = scan_fixed("read_fixed_text", -1, layout, items, one_record(text));
    if (o == Outcome::eof) fail_text("read_fixed_text", text, "end of text");
    if (o == Outcome::error) fail_text("read_fixed_text", text, "malformed number");
}

void read_fixed_text(std::string_view text, const ColumnLayout& layout,
                     std::initializer_list<InItem> items) {
    read_fixed_text(text, layout, std::span<const InItem>(items.begin(), items.size()));
}

void write_fixed_text(SubField target, const ColumnLayout& layout, std::span<const OutItem> items) {
    std::string rec;
    int records = 0;
    // The callback only counts. Text of earlier records is cleared by format_fixed and would be
    // lost, so more than one record is refused below.
    format_fixed("write_fixed_text", -1, layout, items, rec, [&](std::string&) { ++records; });
    if (records > 1 || rec.size() > target.len)
        fail("write_fixed_text", -1, "record too long for its text");
    // The target is written only after the checks, from a separate buffer, so an item may view the
    // target's own text. A shorter record is padded with blanks.
    text_copy(target, rec);
}

void write_fixed_text(SubField target, const ColumnLayout& layout,
                      std::initializer_list<OutItem> items) {
    write_fixed_text(target, layout, std::span<const OutItem>(items.begin(), items.size()));
}

bool read_lines(int ch, LineVisitor visit, void* context) {
    Channel& c = use_channel("read_fixed", ch, Access::read);
    check_text_channel("read_fixed", ch, c);
    prepare_read("read_fixed", ch, c);
    for (;;) {
        // The bytes before scan hold no line feed, so the last one, if any,
        // is after them.
        const std::string_view unread(c.buf.data() + c.beg, c.end - c.beg);
        // scan is an offset from beg, not from the start of the buffer, and is capped at the bytes
        // that are there.
        const std::size_t known = c.scan < unread.size() ? c.scan : unread.size();
        std::size_t last = unread.substr(known).rfind('\n');
        if (last != std::string_view::npos) last += known;
        if (last == std::string_view::npos) {
            c.scan = unread.size();
            // fill may move the bytes and reallocate the buffer, so the view is built again on the
            // next turn. A last line without a line feed is never handed to the visitor: it stays
            // in the buffer and the result is false.
            if (!fill("read_fixed", ch, c)) return false;
            continue;
        }
        std::string_view lines = unread.substr(0, last + 1);
        // The visitor gets all complete lines at once and shortens the view to what it did not
        // use, which must be the tail.
        const bool more = visit(context, lines);
        // For "ab\ncd\nef" the view has 6 bytes; if the visitor leaves "cd\n", beg moves on by 3
        // and the next read starts there.
        c.beg += last + 1 - lines.size();
        c.scan = 0;
        // True means the visitor stopped, by returning false or by leaving lines over. If it used
        // everything and wants more, the loop goes on to the next bytes.
        if (!more || !lines.empty()) return true;
    }
}

} // namespace recio
