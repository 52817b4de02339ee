#include "src/ui/lines.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include <utf8proc.h>

#include "platform/utf8_text.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/highlight.hpp"

namespace tessarin::ui::lines {

namespace {

using appearance::ColorMode;
using appearance::Role;

constexpr std::size_t kMaxStepLabelStart = 15;
constexpr std::size_t kMaxLabelChars = 30;

/// A bold style in a palette role, the named colour without a palette.
TextStyle emphasis(Role role, TermColor::Kind ansi) {
    const auto& look = appearance::appearance();
    TextStyle style = TextStyle{}.adding(Modifier::bold);
    switch (look.color_mode) {
        case ColorMode::palette: return style.with_fg(look.palette[role]);
        case ColorMode::ansi: return style.with_fg(TermColor::named(ansi));
        case ColorMode::none: break;
    }
    return style;
}

TextStyle error_style() { return emphasis(Role::error, TermColor::Kind::red); }
TextStyle warning_style() { return emphasis(Role::warning, TermColor::Kind::yellow); }

TextStyle step_number_style() {
    const auto& look = appearance::appearance();
    switch (look.color_mode) {
        case ColorMode::palette: return TextStyle{}.with_fg(look.palette[Role::accent]);
        case ColorMode::ansi: return TextStyle{}.with_fg(TermColor::named(TermColor::Kind::yellow));
        case ColorMode::none: break;
    }
    return TextStyle{}.adding(Modifier::bold);
}

TextRun plain(std::string_view text) { return TextRun{std::string(text), {}}; }

void append(std::vector<TextRun>& out, std::vector<TextRun> more) {
    std::move(more.begin(), more.end(), std::back_inserter(out));
}

/// An expression laid out on one line by the typesetter, or none. The
/// two-dimensional layout is not built yet, so every expression is
/// highlighted instead; this is the one place that will call it.
std::optional<std::vector<TextRun>> typeset_one_line([[maybe_unused]] std::string_view expression,
                                                     [[maybe_unused]] bool math) {
    return std::nullopt;
}

/// The leading Unicode white space of `text` and the rest.
std::pair<std::string_view, std::string_view> split_indent(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        const auto c = platform::decode_utf8(text, next);
        if (!c || !platform::is_white_space(*c)) break;
        pos = next;
    }
    return {text.substr(0, pos), text.substr(pos)};
}

/// The characters that are Unicode Alphabetic without being a letter or a
/// number: vowel signs and other marks of many scripts, circled letters.
/// Unicode 14, `perl -e 'chr($_) =~ /\p{Alphabetic}/ && chr($_) !~ /[\p{L}\p{N}]/'`.
constexpr std::pair<char32_t, char32_t> kOtherAlphabetic[] = {
    {0x345, 0x345}, {0x5B0, 0x5BD}, {0x5BF, 0x5BF}, {0x5C1, 0x5C2}, {0x5C4, 0x5C5}, {0x5C7, 0x5C7}, {0x610, 0x61A},
    {0x64B, 0x657}, {0x659, 0x65F}, {0x670, 0x670}, {0x6D6, 0x6DC}, {0x6E1, 0x6E4}, {0x6E7, 0x6E8}, {0x6ED, 0x6ED},
    {0x711, 0x711}, {0x730, 0x73F}, {0x7A6, 0x7B0}, {0x816, 0x817}, {0x81B, 0x823}, {0x825, 0x827}, {0x829, 0x82C},
    {0x8D4, 0x8DF}, {0x8E3, 0x8E9}, {0x8F0, 0x903}, {0x93A, 0x93B}, {0x93E, 0x94C}, {0x94E, 0x94F}, {0x955, 0x957},
    {0x962, 0x963}, {0x981, 0x983}, {0x9BE, 0x9C4}, {0x9C7, 0x9C8}, {0x9CB, 0x9CC}, {0x9D7, 0x9D7}, {0x9E2, 0x9E3},
    {0xA01, 0xA03}, {0xA3E, 0xA42}, {0xA47, 0xA48}, {0xA4B, 0xA4C}, {0xA51, 0xA51}, {0xA70, 0xA71}, {0xA75, 0xA75},
    {0xA81, 0xA83}, {0xABE, 0xAC5}, {0xAC7, 0xAC9}, {0xACB, 0xACC}, {0xAE2, 0xAE3}, {0xAFA, 0xAFC}, {0xB01, 0xB03},
    {0xB3E, 0xB44}, {0xB47, 0xB48}, {0xB4B, 0xB4C}, {0xB56, 0xB57}, {0xB62, 0xB63}, {0xB82, 0xB82}, {0xBBE, 0xBC2},
    {0xBC6, 0xBC8}, {0xBCA, 0xBCC}, {0xBD7, 0xBD7}, {0xC00, 0xC03}, {0xC3E, 0xC44}, {0xC46, 0xC48}, {0xC4A, 0xC4C},
    {0xC55, 0xC56}, {0xC62, 0xC63}, {0xC81, 0xC83}, {0xCBE, 0xCC4}, {0xCC6, 0xCC8}, {0xCCA, 0xCCC}, {0xCD5, 0xCD6},
    {0xCE2, 0xCE3}, {0xD00, 0xD03}, {0xD3E, 0xD44}, {0xD46, 0xD48}, {0xD4A, 0xD4C}, {0xD57, 0xD57}, {0xD62, 0xD63},
    {0xD81, 0xD83}, {0xDCF, 0xDD4}, {0xDD6, 0xDD6}, {0xDD8, 0xDDF}, {0xDF2, 0xDF3}, {0xE31, 0xE31}, {0xE34, 0xE3A},
    {0xE4D, 0xE4D}, {0xEB1, 0xEB1}, {0xEB4, 0xEB9}, {0xEBB, 0xEBC}, {0xECD, 0xECD}, {0xF71, 0xF81}, {0xF8D, 0xF97},
    {0xF99, 0xFBC}, {0x102B, 0x1036}, {0x1038, 0x1038}, {0x103B, 0x103E}, {0x1056, 0x1059}, {0x105E, 0x1060},
    {0x1062, 0x1064}, {0x1067, 0x106D}, {0x1071, 0x1074}, {0x1082, 0x108D}, {0x108F, 0x108F}, {0x109A, 0x109D},
    {0x1712, 0x1713}, {0x1732, 0x1733}, {0x1752, 0x1753}, {0x1772, 0x1773}, {0x17B6, 0x17C8}, {0x1885, 0x1886},
    {0x18A9, 0x18A9}, {0x1920, 0x192B}, {0x1930, 0x1938}, {0x1A17, 0x1A1B}, {0x1A55, 0x1A5E}, {0x1A61, 0x1A74},
    {0x1ABF, 0x1AC0}, {0x1ACC, 0x1ACE}, {0x1B00, 0x1B04}, {0x1B35, 0x1B43}, {0x1B80, 0x1B82}, {0x1BA1, 0x1BA9},
    {0x1BAC, 0x1BAD}, {0x1BE7, 0x1BF1}, {0x1C24, 0x1C36}, {0x1DE7, 0x1DF4}, {0x24B6, 0x24E9}, {0x2DE0, 0x2DFF},
    {0xA674, 0xA67B}, {0xA69E, 0xA69F}, {0xA802, 0xA802}, {0xA80B, 0xA80B}, {0xA823, 0xA827}, {0xA880, 0xA881},
    {0xA8B4, 0xA8C3}, {0xA8C5, 0xA8C5}, {0xA8FF, 0xA8FF}, {0xA926, 0xA92A}, {0xA947, 0xA952}, {0xA980, 0xA983},
    {0xA9B4, 0xA9BF}, {0xA9E5, 0xA9E5}, {0xAA29, 0xAA36}, {0xAA43, 0xAA43}, {0xAA4C, 0xAA4D}, {0xAA7B, 0xAA7D},
    {0xAAB0, 0xAAB0}, {0xAAB2, 0xAAB4}, {0xAAB7, 0xAAB8}, {0xAABE, 0xAABE}, {0xAAEB, 0xAAEF}, {0xAAF5, 0xAAF5},
    {0xABE3, 0xABEA}, {0xFB1E, 0xFB1E}, {0x10376, 0x1037A}, {0x10A01, 0x10A03}, {0x10A05, 0x10A06},
    {0x10A0C, 0x10A0F}, {0x10D24, 0x10D27}, {0x10EAB, 0x10EAC}, {0x11000, 0x11002}, {0x11038, 0x11045},
    {0x11073, 0x11074}, {0x11082, 0x11082}, {0x110B0, 0x110B8}, {0x110C2, 0x110C2}, {0x11100, 0x11102},
    {0x11127, 0x11132}, {0x11145, 0x11146}, {0x11180, 0x11182}, {0x111B3, 0x111BF}, {0x111CE, 0x111CF},
    {0x1122C, 0x11234}, {0x11237, 0x11237}, {0x1123E, 0x1123E}, {0x112DF, 0x112E8}, {0x11300, 0x11303},
    {0x1133E, 0x11344}, {0x11347, 0x11348}, {0x1134B, 0x1134C}, {0x11357, 0x11357}, {0x11362, 0x11363},
    {0x11435, 0x11441}, {0x11443, 0x11445}, {0x114B0, 0x114C1}, {0x115AF, 0x115B5}, {0x115B8, 0x115BE},
    {0x115DC, 0x115DD}, {0x11630, 0x1163E}, {0x11640, 0x11640}, {0x116AB, 0x116B5}, {0x1171D, 0x1172A},
    {0x1182C, 0x11838}, {0x11930, 0x11935}, {0x11937, 0x11938}, {0x1193B, 0x1193C}, {0x11940, 0x11940},
    {0x11942, 0x11942}, {0x119D1, 0x119D7}, {0x119DA, 0x119DF}, {0x119E4, 0x119E4}, {0x11A01, 0x11A0A},
    {0x11A35, 0x11A39}, {0x11A3B, 0x11A3E}, {0x11A51, 0x11A5B}, {0x11A8A, 0x11A97}, {0x11C2F, 0x11C36},
    {0x11C38, 0x11C3E}, {0x11C92, 0x11CA7}, {0x11CA9, 0x11CB6}, {0x11D31, 0x11D36}, {0x11D3A, 0x11D3A},
    {0x11D3C, 0x11D3D}, {0x11D3F, 0x11D41}, {0x11D43, 0x11D43}, {0x11D47, 0x11D47}, {0x11D8A, 0x11D8E},
    {0x11D90, 0x11D91}, {0x11D93, 0x11D96}, {0x11EF3, 0x11EF6}, {0x16F4F, 0x16F4F}, {0x16F51, 0x16F87},
    {0x16F8F, 0x16F92}, {0x16FF0, 0x16FF1}, {0x1BC9E, 0x1BC9E}, {0x1E000, 0x1E006}, {0x1E008, 0x1E018},
    {0x1E01B, 0x1E021}, {0x1E023, 0x1E024}, {0x1E026, 0x1E02A}, {0x1E947, 0x1E947}, {0x1F130, 0x1F149},
    {0x1F150, 0x1F169}, {0x1F170, 0x1F189},
};

/// Unicode Alphabetic or Numeric: letters and numbers of any script, and the
/// marks that spell words with them.
bool is_alphanumeric(char32_t c) {
    if (c < 0x80) return (c >= U'0' && c <= U'9') || ((c | 0x20) >= U'a' && (c | 0x20) <= U'z');
    const auto* after = std::ranges::upper_bound(kOtherAlphabetic, c, {}, &std::pair<char32_t, char32_t>::first);
    if (after != std::begin(kOtherAlphabetic) && c <= std::prev(after)->second) return true;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
            return true;
        default:
            return false;
    }
}

/// True when every character of `text` is alphanumeric or one of `extra`;
/// counts the characters into `chars`. Bytes that are not UTF-8 fail.
bool all_chars(std::string_view text, std::u32string_view extra, std::size_t& chars) {
    chars = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = platform::decode_utf8(text, pos);
        if (!c || !(is_alphanumeric(*c) || extra.find(*c) != std::u32string_view::npos)) return false;
        ++chars;
    }
    return true;
}

bool is_ascii_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

TextLine line_of(std::vector<TextRun> runs) { return TextLine{std::move(runs), {}, {}}; }

/// The style of a status word, or none for a word that is no status.
std::optional<TextStyle> status_style(std::string_view word) {
    if (word == "solved") return canvas::label_style();
    if (word == "cut" || word == "partial" || word == "unevaluated") return warning_style();
    if (word == "error") return error_style();
    return std::nullopt;
}

/// A compact answer line after its first ": ", by label; none sends the whole
/// line to `step_lines`.
std::optional<TextLine> answer_line(std::string_view label, std::string_view value) {
    if (label == "error") return canvas::label_line(label, error_style(), {plain(value)});
    if (label == "answer") return canvas::label_line(label, canvas::label_style(), highlight::highlight(value));
    if (label != "status") return std::nullopt;

    const std::size_t space = value.find(' ');
    const std::string_view word = value.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : value.substr(space + 1);
    const auto word_style = status_style(word);
    if (!word_style) return std::nullopt;
    const TextStyle muted = canvas::label_style();
    std::vector<TextRun> runs{{"status: ", muted}, {std::string(word), *word_style}};
    if (!rest.empty()) runs.push_back({" " + std::string(rest), muted});
    return line_of(std::move(runs));
}

TextLine style_line(std::string_view line) {
    const auto [indent, rest] = split_indent(line);
    std::vector<TextRun> runs{plain(indent)};
    if (rest.empty()) return line_of(std::move(runs));

    const std::size_t colon = rest.find(": ");
    const std::string_view label = rest.substr(0, colon);
    const std::string_view after = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 2);
    const TextStyle muted = canvas::label_style();
    if (colon != std::string_view::npos && looks_like_call(label)) {
        append(runs, highlight::highlight(label));
        runs.push_back({": ", muted});
        append(runs, result_line(after, false));
    } else if (!indent.empty() && looks_like_call(rest)) {
        append(runs, highlight::highlight(rest));
    } else if (colon != std::string_view::npos && reads_as_label(label)) {
        runs.push_back({std::string(label) + ": ", muted});
        append(runs, result_line(after, false));
    } else if (rest.ends_with(':') && reads_as_label(rest.substr(0, rest.size() - 1))) {
        runs.push_back({std::string(rest), muted});
    } else {
        append(runs, result_line(rest, false));
    }
    return line_of(std::move(runs));
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::vector<TextLine> compact_lines(std::string_view text, bool first_is_query) {
    std::vector<TextLine> out;
    for (const std::string_view line : split_lines(text)) {
        if (out.empty() && first_is_query) {
            out.push_back(line_of(highlight::highlight(line)));
            continue;
        }
        const std::size_t colon = line.find(": ");
        std::optional<TextLine> styled;
        if (colon != std::string_view::npos) styled = answer_line(line.substr(0, colon), line.substr(colon + 2));
        out.push_back(styled ? std::move(*styled) : step_lines(line, false));
    }
    return out;
}

std::vector<TextLine> style_lines(std::string_view text) {
    std::vector<TextLine> out;
    for (const std::string_view line : split_lines(text)) out.push_back(style_line(line));
    return out;
}

std::vector<TextRun> result_line(std::string_view text, bool math) {
    const auto ticks = static_cast<std::size_t>(std::ranges::count(text, '`'));
    std::vector<TextRun> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= ticks; ++i) {
        const std::size_t end = std::min(text.find('`', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        if (i % 2 == 0 || i == ticks) {
            out.push_back(plain(piece));
            continue;
        }
        if (auto typeset = typeset_one_line(piece, math); typeset && !typeset->empty()) {
            append(out, std::move(*typeset));
            continue;
        }
        const TextRun tick{"`", canvas::label_style()};
        out.push_back(tick);
        append(out, highlight::highlight(piece));
        out.push_back(tick);
    }
    return out;
}

std::vector<TextRun> result_line_linear(std::string_view text, bool math) {
    if (auto typeset = typeset_one_line(text, math); typeset && !typeset->empty()) return std::move(*typeset);
    return highlight::highlight(text);
}

TextLine step_lines(std::string_view line, bool math) {
    const auto [indent, rest] = split_indent(line);
    std::vector<TextRun> runs{plain(indent)};
    const std::size_t colon = line.find(": ");
    if (indent.empty() && colon != std::string_view::npos && colon < kMaxStepLabelStart) {
        runs.push_back({std::string(line.substr(0, colon + 2)), canvas::label_style()});
        append(runs, result_line(line.substr(colon + 2), math));
        return line_of(std::move(runs));
    }
    if (rest.starts_with("= ")) {
        runs.push_back({"= ", canvas::label_style()});
        append(runs, result_line_linear(rest.substr(2), math));
        return line_of(std::move(runs));
    }
    if (const std::size_t dot = rest.find(". "); dot != std::string_view::npos && is_ascii_digits(rest.substr(0, dot))) {
        runs.push_back({std::string(rest.substr(0, dot + 2)), step_number_style()});
        append(runs, result_line(rest.substr(dot + 2), math));
        return line_of(std::move(runs));
    }
    append(runs, result_line(rest, math));
    return line_of(std::move(runs));
}

bool looks_like_call(std::string_view text) {
    const std::size_t paren = text.find('(');
    if (paren == std::string_view::npos || paren == 0) return false;
    std::size_t chars = 0;
    if (!all_chars(text.substr(0, paren), U"._", chars)) return false;
    return text.ends_with(')') && text.find("  ") == std::string_view::npos;
}

bool reads_as_label(std::string_view text) {
    if (text.empty() || text.front() == ' ') return false;
    std::size_t chars = 0;
    return all_chars(text, U" -._", chars) && chars <= kMaxLabelChars;
}

}  // namespace tessarin::ui::lines
