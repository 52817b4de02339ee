/*
 * Converts text styles to SGR escape sequences, removes such sequences from text, and decides
 * whether colour is used. One helper turns a colour into its parameters; the functions that build
 * sequences or return the parts share it and differ in how they join them.
 */
#include "term/style.hpp"

#include <utility>

namespace tessarin::term {
namespace {

using K = TermColor::Kind;

/// Calls `emit` with each SGR parameter of a colour, in order.
template <class Emit>
void for_each_part(TermColor color, bool background, Emit&& emit) {
    const auto number = [&](unsigned n) { emit(std::to_string(n)); };
    switch (color.kind) {
        // Gives no parameters, so callers add nothing for this colour.
        case K::reset:
            return;
        case K::rgb:
            for (const unsigned n :
                 {background ? 48u : 38u, 2u, unsigned{color.r}, unsigned{color.g}, unsigned{color.b}}) {
                number(n);
            }
            return;
        case K::indexed:
            for (const unsigned n : {background ? 48u : 38u, 5u, unsigned{color.index}}) number(n);
            return;
        default:
            break;
    }
    const auto kind = static_cast<unsigned>(color.kind);
    const auto first_light = static_cast<unsigned>(K::darkgray);
    const bool light = kind >= first_light;
    const unsigned base = light ? (background ? 100 : 90) : (background ? 40 : 30);
    // The named colours rely on the enum's order, with the dark ones counted from black and the
    // light ones from darkgray. Darkgray gives 90 as a foreground and 100 as a background.
    number(base + kind - (light ? first_light : static_cast<unsigned>(K::black)));
}

/// The SGR parameter (one digit) of each attribute that styled lines show, in
/// the order they are written; blinking and hidden text are the screen's alone.
constexpr std::pair<Modifier, unsigned> kModifierCodes[] = {
    {Modifier::bold, 1},       {Modifier::dim, 2},      {Modifier::italic, 3},
    {Modifier::underlined, 4}, {Modifier::reversed, 7}, {Modifier::crossed_out, 9},
};

}  // namespace

// Writes a sequence per attribute, then one per colour. Bold with palette colour 5 as foreground
// gives ESC[1m and ESC[38;5;5m. Nothing is reset first, so the style adds to what is already
// active.
std::string TextStyle::start() const {
    std::string out;
    for (const auto& [modifier, code] : kModifierCodes) {
        if (!add.has(modifier)) continue;
        out += "\x1b[";
        out += static_cast<char>('0' + code);
        out += 'm';
    }
    const auto colour = [&out](TermColor color, bool background) {
        std::string params;
        for_each_part(color, background, [&params](const std::string& part) {
            if (!params.empty()) params += ';';
            params += part;
        });
        // The check matters because a sequence without parameters, ESC[m, would reset the whole
        // style.
        if (!params.empty()) out += "\x1b[" + params + 'm';
    };
    if (fg) colour(*fg, false);
    if (bg) colour(*bg, true);
    return out;
}

std::string TextStyle::paint(std::string_view text) const {
    std::string out = start();
    // Text without a style comes back unchanged, with no reset after it.
    if (out.empty()) return std::string{text};
    out += text;
    out += kStyleReset;
    return out;
}

// Builds a single sequence whose leading 0 clears the earlier style, so the result replaces it.
// Bold with palette colour 5 as foreground gives ESC[0;1;38;5;5m, and an empty style gives ESC[0m.
std::string style_sequence(const TextStyle& style) {
    std::string out = "\x1b[0";
    const auto append = [&](const std::string& part) {
        out += ';';
        out += part;
    };
    for (const auto& [modifier, code] : kModifierCodes) {
        if (style.add.has(modifier)) {
            out += ';';
            out += static_cast<char>('0' + code);
        }
    }
    if (style.fg) for_each_part(*style.fg, false, append);
    if (style.bg) for_each_part(*style.bg, true, append);
    out += 'm';
    return out;
}

std::vector<std::string> color_parts(TermColor color, bool background) {
    std::vector<std::string> parts;
    for_each_part(color, background, [&](std::string part) { parts.push_back(std::move(part)); });
    return parts;
}

std::string StyledStr::plain() const { return strip_styles(ansi); }

// Removes sequences made of ESC[, digits or semicolons, and a final m. Others, such as ESC[2K or
// colon-separated colours, stay in the text.
std::string strip_styles(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
            if (j < text.size() && text[j] == 'm') {
                i = j + 1;
                continue;
            }
        }
        // A sequence that doesn't match is copied from its escape character on, one byte at a
        // time, so an unfinished one at the end is kept.
        out += text[i++];
    }
    return out;
}

std::string for_output(const StyledStr& text, bool color) { return color ? text.ansi : text.plain(); }

// The first rule that applies decides: the explicit choice, then the environment, then whether the
// output is a terminal.
bool color_enabled(ColorChoice choice, bool is_terminal, const EnvLookup& env) {
    if (choice == ColorChoice::always) return true;
    if (choice == ColorChoice::never) return false;
    // An empty lookup function counts as an environment with no variables set.
    auto get = [&env](std::string_view name) { return env ? env(name) : std::nullopt; };
    // Checked before CLICOLOR_FORCE, so it wins when both are set; an empty value is ignored.
    if (auto v = get("NO_COLOR"); v && !v->empty()) return false;
    // Comes before the TERM check, so forced colour applies even on a dumb terminal.
    if (auto v = get("CLICOLOR_FORCE"); v && !v->empty() && *v != "0") return true;
    if (auto v = get("TERM"); v && *v == "dumb") return false;
    // Just "0" has an effect; other values leave the decision to `is_terminal`.
    if (auto v = get("CLICOLOR"); v && *v == "0") return false;
    return is_terminal;
}

}  // namespace tessarin::term
