/*
 * Appends strings and numbers to a caller's string as JSON text. Strings take a single scan that
 * copies stretches needing no escape in one piece and breaks off only where something must be
 * rewritten. Floats are split into sign, bare digits and exponent, from which the plain or the
 * exponent layout is built; zeros and values that are not finite are settled before that. No state
 * is kept between calls.
 */
#include "protocol/json_scalar_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace tessarin::protocol {

namespace {

/// The length of a character at or above U+0080 that a terminal could act
/// on and that is written as \uXXXX escapes, and its code point: the C1
/// controls (U+0080 to U+009F), the Arabic letter mark, the left-to-right and
/// right-to-left marks, the bidirectional embeddings, overrides and isolates.
/// 0 for any other character.
std::size_t unsafe_at(std::string_view text, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // A lead byte cut off by the end of the text gives 0, so nothing past the end is read.
    if (i + 1 >= text.size()) return 0;
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b0 == 0xC2 && b1 >= 0x80 && b1 <= 0x9F) {
        c = b1;
        return 2;
    }
    if (b0 == 0xD8 && b1 == 0x9C) {
        c = 0x061C;
        return 2;
    }
    if (b0 != 0xE2 || i + 2 >= text.size()) return 0;
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    const bool unsafe = (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) ||
                        (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9);
    if (!unsafe) return 0;
    // Joins the payload bits of the three bytes: E2 80 AE gives 0x2000 | 0 | 0x2E, which is
    // U+202E.
    c = static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
    return 3;
}

}  // namespace

void write_escaped_str(std::string& out, std::string_view text) {
    out.push_back('"');
    write_escaped_chars(out, text);
    out.push_back('"');
}

// `text` must not view `out`: an append may move the buffer it points into.
void write_escaped_chars(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t run = 0;  // start of the bytes that need no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') continue;
        if (c >= 0x80) {
            char32_t unsafe = 0;
            const std::size_t len = unsafe_at(text, i, unsafe);
            // The byte stays in the pending run. Bytes that continue the character come through
            // here one by one and get 0 too, as none can equal a lead byte tested for.
            if (len == 0) continue;
            out.append(text.data() + run, i - run);
            run = i + len;
            // The loop's own step adds the last one, so the next round starts right after the
            // character.
            i += len - 1;
            out.append("\\u");
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(unsafe >> shift) & 0xF]);
            continue;
        }
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case 0x08:
                out.append("\\b");
                break;
            case 0x09:
                out.append("\\t");
                break;
            case 0x0A:
                out.append("\\n");
                break;
            case 0x0C:
                out.append("\\f");
                break;
            case 0x0D:
                out.append("\\r");
                break;
            default:
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    out.append(text.data() + run, text.size() - run);
}

namespace {

// Lays out a finite, non-zero double from its shortest scientific digits.
void append_finite(std::string& out, double value) {
    // The shortest form has at most 17 digits, so with sign, point and exponent it fits and cannot
    // fail.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // e.g. -1.2345e+07
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const auto e_pos = sci.find('e');
    std::string digits;
    digits.reserve(24);
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') digits.push_back(c);
    }
    // atoi accepts the plus sign and the leading zero that to_chars writes: "+07" gives 7.
    const int exp = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
    const double mag = std::fabs(value);
    if (mag >= 1e-5 && mag < 1e16) {
        const int n = static_cast<int>(digits.size());
        if (exp >= 0) {
            // The digits stop at or before the units place and zeros fill the gap: 1.2345e+07 has
            // 5 digits and exponent 7, so 3 zeros follow, giving 12345000.0.
            if (exp + 1 >= n) {
                out.append(digits);
                out.append(static_cast<std::size_t>(exp) + 1 - digits.size(), '0');
                out.append(".0");
            } else {
                // The point falls inside the digits: 1.2345e+01 keeps two before it, giving
                // 12.345.
                out.append(digits, 0, static_cast<std::size_t>(exp) + 1);
                out.push_back('.');
                out.append(digits, static_cast<std::size_t>(exp) + 1);
            }
        } else {
            out.append("0.");
            // 1.5e-04 puts three zeros after the point, giving 0.00015.
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out.append(digits);
        }
        return;
    }
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('e');
    char ebuf[8];
    // Written anew from the integer, the exponent loses its plus sign and padding: e+16 becomes
    // e16.
    const auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, exp);
    out.append(ebuf, er.ptr);
}

}  // namespace

void write_f64(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
    } else if (value == 0.0) {
        // -0.0 compares equal to 0.0, so only the sign bit tells them apart; append_finite would
        // lay zero out as 0e0.
        out.append(std::signbit(value) ? "-0.0" : "0.0");
    } else {
        append_finite(out, value);
    }
}

std::string format_f64(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string out;
    write_f64(out, value);
    return out;
}

void write_u64(std::string& out, std::uint64_t value) {
    // The largest value has 20 digits, so the conversion cannot run out of room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void write_i64(std::string& out, std::int64_t value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

}  // namespace tessarin::protocol
