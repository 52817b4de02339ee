/*
 * Walks a JSON text with one cursor, `pos_`, reading scalars or passing over whole values without
 * building them. The string and number scanners serve both uses: given no place for the result,
 * they check the text and only move the cursor. `skip_value` drives them through nested arrays and
 * objects with its own stack of brackets. Lines and columns are not tracked on the way but counted
 * from the cursor when an error is made, so how far each step moves before it fails decides the
 * position reported.
 */
#include "protocol/json_reader.hpp"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/utf8_text.hpp"
#include "protocol/json_copy.hpp"
#include "protocol/json_scalar_writer.hpp"
#include "protocol/json_string_blocks.hpp"
#include "protocol/value_excerpt.hpp"

namespace tessarin::protocol {

namespace {

constexpr bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit, which `read_hex4` tests before it uses the value.
int hex_value(unsigned char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

using platform::append_utf8;

// Bytes that end the fast run inside a string: quote, backslash, controls,
// and (when UTF-8 is checked) every non-ASCII byte.
struct StringStops {
    bool plain[256];
    bool checked[256];
    constexpr StringStops() : plain(), checked() {
        for (int c = 0; c < 256; ++c) {
            plain[c] = c < 0x20 || c == '"' || c == '\\';
            // With UTF-8 checked, each byte from 0x80 up stops the run as well, so that
            // `scan_string` can validate the sequence it starts.
            checked[c] = plain[c] || c >= 0x80;
        }
    }
};
constexpr StringStops string_stops;

// Decimal conversion for the rare numbers from_chars reports out of range:
// strtod in the C locale tells underflow (a tiny or subnormal value) from
// overflow (infinity).
double strtod_c(std::string_view text) {
    // Made once, at the first call, and kept for the life of the program.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // `strtod_l` needs a terminating null, which a view into the input does not have.
    std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, c_locale);
}

}  // namespace

std::string describe_number(const JsonNumber& n) {
    switch (n.kind) {
        case JsonNumber::Kind::u64:
            return "integer `" + std::to_string(n.u) + "`";
        case JsonNumber::Kind::i64:
            return "integer `" + std::to_string(n.i) + "`";
        case JsonNumber::Kind::f64:
            break;
    }
    return "floating point `" + format_f64(n.f) + "`";
}

void JsonReader::skip_ws() noexcept {
    const std::size_t n = input_.size();
    while (pos_ < n) {
        const char c = input_[pos_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
        ++pos_;
    }
}

JsonError JsonReader::at(std::size_t point, std::string message, JsonError::Kind kind) const {
    // `peek_error` asks for one byte past the cursor, which at the end of the input lies outside
    // it.
    point = std::min(point, input_.size());
    const std::string_view before = input_.substr(0, point);
    const auto line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const auto last_lf = before.rfind('\n');
    const std::size_t column = last_lf == std::string_view::npos ? point : point - last_lf - 1;
    return JsonError{std::move(message), line, column, kind};
}

JsonError JsonReader::error(std::string message) const { return at(pos_, std::move(message), JsonError::Kind::syntax); }

// For a fault in the byte the cursor stands on: that byte is counted as if it had been read. Where
// the byte has already been consumed, `error` gives the same column, so the two must not be
// swapped without moving the cursor too.
JsonError JsonReader::peek_error(std::string message) const {
    return at(pos_ + 1, std::move(message), JsonError::Kind::syntax);
}

JsonError JsonReader::data_error(std::string message) const {
    return at(pos_, std::move(message), JsonError::Kind::data);
}

// An error that already has a position keeps it, so the place found nearest to the fault survives
// when callers further out pass it through here.
JsonError JsonReader::fix_position(JsonError e) const {
    if (e.has_position()) return e;
    JsonError positioned = at(pos_, std::move(e.message), e.kind);
    return positioned;
}

JsonResult<void> JsonReader::refuse_level() {
    ++depth_;
    return std::unexpected(peek_error("recursion limit exceeded"));
}

JsonResult<std::uint32_t> JsonReader::read_hex4() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        if (pos_ >= input_.size()) return std::unexpected(error("EOF while parsing a string"));
        const int h = hex_value(static_cast<unsigned char>(input_[pos_]));
        // Moved on before the test, so that the column of the error includes the bad digit.
        ++pos_;
        if (h < 0) return std::unexpected(error("unexpected end of hex escape"));
        v = (v << 4) | static_cast<std::uint32_t>(h);
    }
    return v;
}

// Starts just after the backslash and ends after the whole escape, a surrogate pair included. With
// `scratch` null the escape is checked but nothing is stored.
JsonResult<void> JsonReader::read_escape(std::string* scratch) {
    if (pos_ >= input_.size()) return std::unexpected(error("EOF while parsing a string"));
    const char c = input_[pos_++];
    char simple = 0;
    switch (c) {
        case '"':
            simple = '"';
            break;
        case '\\':
            simple = '\\';
            break;
        case '/':
            simple = '/';
            break;
        case 'b':
            simple = '\b';
            break;
        case 'f':
            simple = '\f';
            break;
        case 'n':
            simple = '\n';
            break;
        case 'r':
            simple = '\r';
            break;
        case 't':
            simple = '\t';
            break;
        case 'u':
            break;
        default:
            return std::unexpected(error("invalid escape"));
    }
    if (simple != 0) {
        if (scratch) scratch->push_back(simple);
        return {};
    }
    auto hi = read_hex4();
    if (!hi) return std::unexpected(hi.error());
    std::uint32_t cp = *hi;
    // A low surrogate may only come second in a pair.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error("invalid unicode code point"));
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (pos_ >= input_.size()) return std::unexpected(error("EOF while parsing a string"));
        // The byte has not been consumed here, hence `peek_error`; the checks further down have
        // moved past theirs and use `error`.
        if (input_[pos_] != '\\') return std::unexpected(peek_error("lone leading surrogate in hex escape"));
        ++pos_;
        if (pos_ >= input_.size()) return std::unexpected(error("EOF while parsing a string"));
        if (input_[pos_++] != 'u') return std::unexpected(error("lone leading surrogate in hex escape"));
        auto lo = read_hex4();
        if (!lo) return std::unexpected(lo.error());
        if (*lo < 0xDC00 || *lo > 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
    }
    if (scratch) append_utf8(*scratch, cp);
    return {};
}

// The cursor must stand on the opening quote and ends after the closing one. `scratch` receives
// text only once an escape is met; until then the string can be taken straight from the input. A
// caller that passes `scratch` must set `*escaped` to false first, since that flag also tells
// whether `scratch` has been cleared for this string.
JsonResult<void> JsonReader::scan_string(std::string* scratch, bool* escaped, bool check) {
    const bool* stops = check ? string_stops.checked : string_stops.plain;
    const std::size_t n = input_.size();
    const char* data = input_.data();
    ++pos_;  // opening quote
    // Start of the bytes not yet copied to `scratch`; they are copied together at the next escape
    // or at the closing quote.
    std::size_t run = pos_;
    for (;;) {
        // Blocks of ASCII without a quote, a backslash or a control are passed whole.
        std::size_t at = platform::byte_blocks::pass(input_, pos_, json_blocks::string_stops);
        while (at < n && !stops[static_cast<unsigned char>(data[at])]) ++at;
        pos_ = at;
        if (pos_ >= n) return std::unexpected(error("EOF while parsing a string"));
        const auto c = static_cast<unsigned char>(data[pos_]);
        if (c == '"') {
            if (*escaped && scratch) scratch->append(data + run, pos_ - run);
            ++pos_;
            return {};
        }
        if (c == '\\') {
            if (scratch) {
                // The first escape of this string drops what an earlier string left behind; later
                // ones append.
                if (!*escaped) scratch->clear();
                scratch->append(data + run, pos_ - run);
            }
            *escaped = true;
            ++pos_;
            if (auto r = read_escape(scratch); !r) return r;
            run = pos_;
            continue;
        }
        if (c < 0x20) {
            ++pos_;
            return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        // A non-ASCII byte while checking UTF-8: validate one sequence.
        const platform::Utf8Scan scan = platform::utf8_scan(input_, pos_);
        // A valid sequence stays part of the run and is copied with it, bytes unchanged.
        if (scan.valid) {
            pos_ += scan.length;
            continue;
        }
        if (scan.truncated) {
            pos_ = n;
            return std::unexpected(error("EOF while parsing a string"));
        }
        // The error stands just after the byte that broke the sequence.
        pos_ += scan.length + (platform::utf8_expected_length(c) > 1 ? 1 : 0);
        return std::unexpected(error("invalid unicode code point"));
    }
}

// The view points into the input when the string had no escape, else into `scratch`, and then
// holds only until `scratch` is changed.
JsonResult<std::string_view> JsonReader::read_scanned_string(std::string& scratch) {
    const std::size_t start = pos_ + 1;
    bool escaped = false;
    if (auto r = scan_string(&scratch, &escaped, check_utf8_); !r) return std::unexpected(r.error());
    if (escaped) return std::string_view(scratch);
    // The cursor is past the closing quote, which the extra 1 leaves out: `"abc"` at offset 0
    // gives start 1, cursor 5 and length 3.
    return input_.substr(start, pos_ - 1 - start);
}

// The cursor must stand on a byte of the input, as the first one is read without a bounds check.
// With `out` null the number is checked against the same rules and dropped.
JsonResult<void> JsonReader::scan_number(JsonNumber* out) {
    const std::size_t n = input_.size();
    const char* data = input_.data();
    const std::size_t start = pos_;
    bool negative = false;
    if (data[pos_] == '-') {
        negative = true;
        ++pos_;
    }
    if (pos_ >= n) return std::unexpected(error("EOF while parsing a value"));
    std::uint64_t mantissa = 0;
    bool overflow = false;
    if (data[pos_] == '0') {
        ++pos_;
        // A zero may not lead further digits: `0` and `0.5` pass, `01` fails.
        if (pos_ < n && is_digit(data[pos_])) return std::unexpected(peek_error("invalid number"));
    } else if (is_digit(data[pos_])) {
        std::size_t end = pos_;
        for (; end < n && is_digit(data[end]); ++end)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(data[end] - '0');
        // Nineteen digits always fit in 64 bits; only a longer run is read again, checked as it goes.
        if (end - pos_ > 19) {
            // The quick loop may have wrapped, so its sum is thrown away.
            mantissa = 0;
            for (std::size_t i = pos_; i < end; ++i) {
                const auto d = static_cast<std::uint64_t>(data[i] - '0');
                // Tests before multiplying. For 18446744073709551615 the last step compares
                // 1844674407370955161 with (UINT64_MAX - 5) / 10, which is equal, so it fits; with
                // a last digit of 6 the limit is one lower and the number overflows.
                if (mantissa > (UINT64_MAX - d) / 10) overflow = true;
                mantissa = mantissa * 10 + d;
            }
        }
        pos_ = end;
    } else {
        ++pos_;
        return std::unexpected(error("invalid number"));
    }
    bool is_float = false;
    if (pos_ < n && data[pos_] == '.') {
        is_float = true;
        ++pos_;
        if (pos_ >= n) return std::unexpected(error("EOF while parsing a value"));
        if (!is_digit(data[pos_])) return std::unexpected(peek_error("invalid number"));
        while (pos_ < n && is_digit(data[pos_])) ++pos_;
    }
    if (pos_ < n && (data[pos_] == 'e' || data[pos_] == 'E')) {
        is_float = true;
        ++pos_;
        if (pos_ < n && (data[pos_] == '+' || data[pos_] == '-')) ++pos_;
        if (pos_ >= n) return std::unexpected(error("EOF while parsing a value"));
        if (!is_digit(data[pos_])) {
            ++pos_;
            return std::unexpected(error("invalid number"));
        }
        while (pos_ < n && is_digit(data[pos_])) ++pos_;
    }
    // An integer too long for 64 bits goes on to the conversion below and becomes a float rather
    // than an error.
    if (!is_float && !overflow) {
        if (out == nullptr) return {};
        if (!negative) {
            *out = JsonNumber::unsigned_(mantissa);
            return {};
        }
        // The limit is 2^63, the size of the lowest signed value. Negating in unsigned arithmetic
        // keeps that case defined, where negating a signed 2^63 would not be possible.
        if (mantissa != 0 && mantissa <= (std::uint64_t{1} << 63)) {
            *out = JsonNumber::signed_(static_cast<std::int64_t>(0 - mantissa));
            return {};
        }
        // -0 and integers below the signed range are floats.
    }
    double value = 0.0;
    // Converts the text again from its sign on, so a mantissa that wrapped above does no harm to
    // the value.
    const auto res = std::from_chars(data + start, data + pos_, value);
    // `from_chars` leaves `value` alone when out of range and does not tell which way. Here 1e-400
    // becomes zero and is taken, while 1e400 becomes infinity and is refused below.
    if (res.ec == std::errc::result_out_of_range) value = strtod_c(input_.substr(start, pos_ - start));
    // A skipped number (no `out`) is range-checked as a read one.
    if (std::isinf(value)) return std::unexpected(error("number out of range"));
    if (out == nullptr) return {};
    *out = JsonNumber::float_(value);
    return {};
}

JsonResult<JsonNumber> JsonReader::read_number() {
    // Short whole numbers take a quicker path. When it declines, the cursor must still be at the
    // number's first byte, because `scan_number` starts again from there.
    if (std::uint64_t value = 0; read_short_whole(value)) return JsonNumber::unsigned_(value);
    JsonNumber number;
    if (auto r = scan_number(&number); !r) return std::unexpected(r.error());
    return number;
}

// The caller has already consumed the first letter, so `rest` is `rue` for `true`. What follows
// the word is not looked at: in `truex` the `x` is left for whatever reads next.
JsonResult<void> JsonReader::read_ident(std::string_view rest) {
    for (char expected : rest) {
        if (pos_ >= input_.size()) return std::unexpected(error("EOF while parsing a value"));
        if (input_[pos_++] != expected) return std::unexpected(error("expected ident"));
    }
    return {};
}

JsonResult<void> JsonReader::read_colon_after_ws() {
    const int c = peek_ws();
    if (c == ':') {
        bump();
        return {};
    }
    if (c < 0) return std::unexpected(peek_error("EOF while parsing an object"));
    return std::unexpected(peek_error("expected `:`"));
}

// Ends one object: the names from `mark` on are its own, those before it belong to objects still
// open. Only more than `kLinear` names are compared here, by sorting them so that equal ones
// become neighbours; the sort stays within the object's own range.
void NameWatch::close(const Mark& mark) {
    // After a repeat the lists have been emptied, so the counts in `mark` no longer fit them.
    if (repeated_) return;
    if (names_.size() - mark.names > kLinear) {
        const auto first = names_.begin() + static_cast<std::ptrdiff_t>(mark.names);
        std::sort(first, names_.end());
        if (std::adjacent_find(first, names_.end()) != names_.end()) return set_repeated();
    }
    names_.resize(mark.names);
    decoded_.resize(mark.decoded);
}

// Swapping with empty vectors gives their memory back, which `clear` would not; one repeat settles
// the answer, so the names are of no more use.
void NameWatch::set_repeated() noexcept {
    repeated_ = true;
    std::vector<std::string_view>().swap(names_);
    std::vector<std::unique_ptr<std::string>>().swap(decoded_);
}

// Passes over one value of any kind and leaves the cursor just after it. Nesting costs one byte of
// `open` a level instead of a stack frame, so deep input cannot exhaust the call stack here.
JsonResult<void> JsonReader::skip_value() {
    // What a watched reader skips is checked as a value's reader takes it.
    if (names_watch != nullptr) {
        // Only a failure matters to the caller of a skip; the answer about repeated names is
        // dropped.
        auto plain = check_json_value(*this);
        if (!plain) return std::unexpected(std::move(plain.error()));
        return {};
    }
    std::string open;  // the closing brackets still due, innermost last; never recursion
    // Shared by all the strings skipped and not reset between them, which is fine as no `scratch`
    // is passed.
    bool escaped = false;
    // Standing on a member's name: the name and its colon.
    const auto member_name = [&]() -> JsonResult<void> {
        if (peek() != '"') return std::unexpected(peek_error("key must be a string"));
        if (auto r = scan_string(nullptr, &escaped, false); !r) return r;
        return read_colon();
    };
    // Each turn starts where a value is due. In `{"a":[1,2]}`, `open` grows to `}]`; after 1 the
    // comma asks for another turn, and after 2 both brackets are popped in one go and the skip
    // ends.
    for (;;) {
        // A value is due here.
        const int c = peek_ws();
        switch (c) {
            case -1:
                return std::unexpected(peek_error("EOF while parsing a value"));
            case '"':
                // Escapes and control characters are checked in a skipped string, but its UTF-8 is
                // not.
                if (auto r = scan_string(nullptr, &escaped, false); !r) return r;
                break;
            case 't':
                bump();
                if (auto r = read_ident("rue"); !r) return r;
                break;
            case 'f':
                bump();
                if (auto r = read_ident("alse"); !r) return r;
                break;
            case 'n':
                bump();
                if (auto r = read_ident("ull"); !r) return r;
                break;
            case '[':
            case '{': {
                const char close = c == '[' ? ']' : '}';
                bump();
                const int d = peek_ws();
                // An empty array or object is a whole value already, so it goes to the closing
                // loop without being pushed.
                if (d == close) {
                    bump();
                    break;
                }
                if (d < 0)
                    return std::unexpected(
                        peek_error(close == ']' ? "EOF while parsing a list" : "EOF while parsing an object"));
                if (close == '}') {
                    // The first name is read here and later ones after their comma, so that the
                    // next turn stands before a value in both cases.
                    if (auto r = member_name(); !r) return r;
                }
                open.push_back(close);
                // A value is due inside the new bracket, so the closing loop must not run yet.
                continue;
            }
            default:
                if (c == '-' || is_digit(c)) {
                    if (auto r = scan_number(nullptr); !r) return r;
                    break;
                }
                return std::unexpected(peek_error("expected value"));
        }
        // A value has ended: close what ends with it, or go on to the next value.
        bool next_value = false;
        // One value can end several levels, as the 1 in `[[1]]` does, so this goes on until a
        // comma or the outermost bracket.
        while (!open.empty() && !next_value) {
            const char close = open.back();
            // Each bracket steps with its own constant texts, folded into the step.
            const WalkStep step =
                close == ']' ? walk_step(*this, ']', json_array_texts) : walk_step(*this, '}', json_object_texts);
            if (step == WalkStep::closed) {
                // The step leaves the cursor on the bracket itself.
                bump();
                open.pop_back();
            } else if (step != WalkStep::more) {
                return std::unexpected(walk_error(*this, step, close == ']' ? json_array_texts : json_object_texts));
            } else if (close == '}') {
                if (auto r = member_name(); !r) return r;
                next_value = true;
            } else {
                next_value = true;
            }
        }
        if (!next_value) return {};
    }
}

JsonResult<bool> JsonReader::after_element(char close) {
    return walk_separator(*this, close, close == ']' ? json_array_texts : json_object_texts);
}

// The cursor must stand after the member's name, before its colon.
JsonResult<void> JsonReader::skip_member_value() {
    if (auto r = read_colon(); !r) return r;
    return skip_value();
}

// Names what stands next for an error message. A scalar is read to its end, while an array or
// object is named from its bracket alone and not entered. A malformed scalar gives its own error
// instead.
JsonResult<std::string> JsonReader::describe_next() {
    const int c = peek_ws();
    switch (c) {
        case 'n':
            bump();
            if (auto r = read_ident("ull"); !r) return std::unexpected(r.error());
            return std::string("null");
        case 't':
            bump();
            if (auto r = read_ident("rue"); !r) return std::unexpected(r.error());
            return std::string("boolean `true`");
        case 'f':
            bump();
            if (auto r = read_ident("alse"); !r) return std::unexpected(r.error());
            return std::string("boolean `false`");
        case '"': {
            std::string scratch;
            auto s = read_string(scratch);
            if (!s) return std::unexpected(s.error());
            std::string found = "string ";
            write_quoted_excerpt(found, *s);
            return found;
        }
        case '[':
            return std::string("sequence");
        case '{':
            return std::string("map");
        case -1:
            return std::unexpected(peek_error("EOF while parsing a value"));
        default:
            if (c == '-' || is_digit(c)) {
                auto number = read_number();
                if (!number) return std::unexpected(number.error());
                return describe_number(*number);
            }
            return std::unexpected(peek_error("expected value"));
    }
}

// With 7 as the next value and `a string` for `what`, the message is "invalid type: integer `7`,
// expected a string". The position is taken after `describe_next` has moved: behind a scalar, but
// at the bracket of an array or object. If the value cannot be read, that fault is reported in
// place of the type.
JsonError JsonReader::invalid_type(std::string_view what) {
    auto found = describe_next();
    if (!found) return found.error();
    return data_error("invalid type: " + *found + ", expected " + std::string(what));
}

// White space may follow the document; any other byte is an error.
JsonResult<void> JsonReader::end() {
    if (peek_ws() >= 0) return std::unexpected(peek_error("trailing characters"));
    return {};
}

}  // namespace tessarin::protocol
