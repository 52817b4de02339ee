/*
 * Turns text attributes into SGR escape sequences, takes such sequences out again, and decides
 * whether a stream should get them. Text can be built with its escapes inside a StyledStr, and
 * for_output drops them at the end when the caller passes no colour.
 */
#include "src/cli/styled.hpp"

#include <cstdlib>

namespace tessarin::cli {

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminating zero, which a string_view does not promise.
        const std::string key{name};
        const char* value = std::getenv(key.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string{value};
    };
}

std::string Style::start() const {
    std::string out;
    auto sgr = [&out](int code) { out += "\x1b[" + std::to_string(code) + 'm'; };
    if (bold) sgr(1);
    if (dimmed) sgr(2);
    if (italic) sgr(3);
    if (underline) sgr(4);
    if (fg) {
        const int c = static_cast<int>(*fg);
        // The enum order carries the codes: red is 1 and gives 31, bright_red is 9 and gives 91.
        sgr(c < 8 ? 30 + c : 90 + (c - 8));
    }
    return out;
}

std::string Style::paint(std::string_view text) const {
    if (is_plain()) return std::string{text};
    return start() + std::string{text} + "\x1b[0m";
}

Styles Styles::plain() {
    return Styles{.header = {}, .usage = {}, .literal = {}, .placeholder = {}, .error = {}, .valid = {}, .invalid = {}};
}

std::string StyledStr::plain() const { return strip_styles(ansi); }

std::string strip_styles(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
            // Only a sequence closed by "m" is dropped; one cut short or with another final byte
            // stays in the text.
            if (j < text.size() && text[j] == 'm') {
                i = j + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string for_output(const StyledStr& text, bool color) { return color ? text.ansi : text.plain(); }

bool color_enabled(ColorChoice choice, bool is_terminal, const EnvLookup& env) {
    if (choice == ColorChoice::always) return true;
    if (choice == ColorChoice::never) return false;
    // An empty env counts as nothing set, since calling an empty std::function throws.
    auto get = [&env](std::string_view name) { return env ? env(name) : std::nullopt; };
    // The first switch that applies decides, so NO_COLOR beats CLICOLOR_FORCE, which beats TERM
    // "dumb".
    if (auto v = get("NO_COLOR"); v && !v->empty()) return false;
    if (auto v = get("CLICOLOR_FORCE"); v && !v->empty() && *v != "0") return true;
    if (auto v = get("TERM"); v && *v == "dumb") return false;
    if (auto v = get("CLICOLOR"); v && *v == "0") return false;
    return is_terminal;
}

}  // namespace tessarin::cli
