/*
 * Lower-cases text one code point at a time, re-encoding each as UTF-8; values from kRawByte up
 * carry bytes that were not UTF-8 and are written back unchanged.
 */
#include "platform/lowercase.hpp"

#include <utf8proc.h>

#include "platform/utf8_text.hpp"

namespace tessarin::platform {
namespace {

bool cased_letter(char32_t c) {
    // Raw bytes are not code points, so they are never looked up and count as no letter beside a
    // sigma.
    if (c >= kRawByte) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string lowercase(std::string_view text) {
    const std::u32string cs = scalar_values(text);
    std::string out;
    // Only an estimate: İ takes two bytes and its lower-case form three.
    out.reserve(text.size());
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const char32_t c = cs[i];
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        } else if (c >= kRawByte) {
            out += static_cast<char>(c - kRawByte);
        } else if (c == 0x0130) {  // the one unconditional mapping to two characters
            out += "i\u0307";
        } else if (c == 0x03A3) {  // final sigma: after a letter and not before one
            // Only the direct neighbours count: the Σ ending "ΟΔΟΣ" becomes ς, a lone Σ becomes σ.
            const bool after = i > 0 && cased_letter(cs[i - 1]);
            const bool before = i + 1 < cs.size() && cased_letter(cs[i + 1]);
            append_utf8(out, after && !before ? 0x03C2 : 0x03C3);
        } else {
            append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
        }
    }
    return out;
}

}  // namespace tessarin::platform
