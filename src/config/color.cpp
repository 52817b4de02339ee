/*
 * Reads a color written as text into a `TermColor`. The text is trimmed and folded to one
 * spelling, then a leading "#" selects the hex form; anything else is tried as a name and last as
 * a palette index. The helpers rely on that folding, and an empty result means that no form
 * matched.
 */
#include "src/config/color.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "platform/utf8_text.hpp"
#include "platform/ascii.hpp"

namespace tessarin::config {

namespace {

// Knows lower case only, as `parse_color` folds the text first; -1 marks any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The search goes on behind the inserted text, so a replacement is not itself replaced again.
// `from` must not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::optional<TermColor> parse_hex(std::string_view text) {
    if (text.size() != 4 && text.size() != 7) return std::nullopt;
    std::array<int, 6> digits{};
    const std::size_t count = text.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        digits[i] = hex_digit(text[i + 1]);
        if (digits[i] < 0) return std::nullopt;
    }
    const auto component = [&](std::size_t i) {
        // A single digit stands for itself doubled: "a" gives 10 * 17 = 170, the same as "aa", 10
        // * 16 + 10.
        return count == 3 ? static_cast<std::uint8_t>(digits[i] * 17)
                          : static_cast<std::uint8_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
    };
    return TermColor::from_rgb(component(0), component(1), component(2));
}

std::optional<TermColor> parse_name(std::string name) {
    std::erase_if(name, [](char c) { return c == ' ' || c == '-' || c == '_'; });
    static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
        {"bright", "light"},        {"grey", "gray"},        {"silver", "gray"},
        {"lightblack", "darkgray"}, {"lightwhite", "white"}, {"lightgray", "white"},
    };
    // The order matters, since each alias works on the result of the ones before: "bright_black"
    // loses its separator, becomes "lightblack" and then "darkgray", while "lightgrey" becomes
    // "lightgray" and then "white".
    for (const auto& [from, to] : aliases) replace_all(name, from, to);
    using K = TermColor::Kind;
    static constexpr std::pair<std::string_view, K> names[] = {
        {"reset", K::reset},
        {"black", K::black},
        {"red", K::red},
        {"green", K::green},
        {"yellow", K::yellow},
        {"blue", K::blue},
        {"magenta", K::magenta},
        {"cyan", K::cyan},
        {"gray", K::gray},
        {"darkgray", K::darkgray},
        {"lightred", K::lightred},
        {"lightgreen", K::lightgreen},
        {"lightyellow", K::lightyellow},
        {"lightblue", K::lightblue},
        {"lightmagenta", K::lightmagenta},
        {"lightcyan", K::lightcyan},
        {"white", K::white},
    };
    for (const auto& [word, kind] : names) {
        if (name == word) return TermColor::named(kind);
    }
    return std::nullopt;
}

std::optional<TermColor> parse_index(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so the value is at most 2559 here and cannot overflow however
        // long the text is.
        if (value > 255) return std::nullopt;
    }
    return TermColor::from_index(static_cast<std::uint8_t>(value));
}

}  // namespace

std::optional<TermColor> parse_color(std::string_view text) {
    const std::string_view trimmed = platform::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    std::string folded(trimmed);
    for (char& c : folded) {
        // A minus sign becomes "_", which the index parser rejects, so "-5" is no color.
        c = c == '-' ? '_' : platform::ascii_lower(c);
    }
    // Text with "#" is decided here; a malformed one is not tried as a name or index.
    if (folded.front() == '#') return parse_hex(folded);
    if (auto named = parse_name(folded)) return named;
    return parse_index(folded);
}

}  // namespace tessarin::config
