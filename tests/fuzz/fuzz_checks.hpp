#pragma once

// Checks that more than one fuzz target makes. A failed check traps, so
// libFuzzer keeps the input that broke it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

inline void require(bool ok) {
    if (!ok) __builtin_trap();
}

/// Length of the well-formed UTF-8 character at `i` and its code point; 0 when
/// the bytes there are not one (overlong forms and surrogates included).
inline std::size_t utf8_at(std::string_view s, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    const std::size_t len = b0 >= 0xF0 && b0 <= 0xF4   ? 4
                            : b0 >= 0xE0 && b0 <= 0xEF ? 3
                            : b0 >= 0xC2 && b0 <= 0xDF ? 2
                                                       : 0;
    if (len == 0 || i + len > s.size()) return 0;
    c = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    const char32_t least = len == 3 ? 0x800 : len == 4 ? 0x10000 : 0x80;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

/// True when a character of `text` could make a terminal do something other
/// than show it: a C0 control other than tab and line feed (ESC among them),
/// DEL, a C1 control, or a bidirectional mark, embedding, override or isolate.
/// Bytes that are no UTF-8 character are not characters and pass.
inline bool has_unsafe_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t len = utf8_at(text, i, c);
        if (len == 0) {
            ++i;
            continue;
        }
        i += len;
        if (c < 0x20 && c != '\t' && c != '\n') return true;
        if (c >= 0x7F && c <= 0x9F) return true;
        if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return true;
    }
    return false;
}

/// `text` without the colour sequences the program itself writes (ESC [ digits
/// and semicolons m), so what remains can be held to `has_unsafe_character`.
inline std::string without_sgr(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
            if (j < text.size() && text[j] == 'm') {
                i = j;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

/// That `text` is safe to show (`has_unsafe_character`, once the program's own
/// colours are taken out) and does not hold `secret`.
inline void require_shown_safely(std::string_view text, std::string_view secret) {
    require(!has_unsafe_character(without_sgr(text)));
    require(text.find(secret) == std::string_view::npos);
}

/// The clock's reading where a target needs a fixed now: 2026-01-01T00:00:00Z.
inline constexpr std::int64_t kNow = 1767225600;

}  // namespace fuzz
