/*
 * Turns a Text into a string by walking it against a message bundle. render_into chooses by the
 * kind of text and hands messages to render_message, which calls render_into again for nested
 * texts, so the recursion goes as deep as the nesting. The JSON and fmt forms go through render,
 * which supplies the process's bundle.
 */
#include "l10n/render.hpp"

#include <deque>

#include <nlohmann/json.hpp>

#include "l10n/builtin_defaults.hpp"
#include "l10n/bundle.hpp"

namespace tessarin::l10n {
namespace {

void render_into(const Bundle& bundle, const Text& text, std::string& out);

void render_message(const Bundle& bundle, const Text::Message& message, std::string& out) {
    const auto* pattern = bundle.find(message.id_view());
    // An id that the bundle does not know is shown as the id itself, and its arguments are dropped
    // unrendered.
    if (pattern == nullptr) {
        out += message.id_view();
        return;
    }
    // Nested texts are rendered first; a deque keeps their views stable.
    std::deque<std::string> nested;
    std::vector<std::pair<std::string_view, fluent::Value>> own;
    own.reserve(message.args.size());
    for (const auto& [key, arg] : message.args) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, Arg::Str>) {
                    own.push_back({key, fluent::Value{false, 0, v.text}});
                } else if constexpr (std::is_same_v<V, Arg::Num>) {
                    own.push_back({key, fluent::Value{true, v.value, {}}});
                } else {
                    auto& rendered = nested.emplace_back();
                    render_into(bundle, *v.text, rendered);
                    own.push_back({key, fluent::Value{false, 0, rendered}});
                }
            },
            arg.value());
    }
    // An own argument replaces a global one of the same name; of a key given
    // twice the later value counts.
    const fluent::ArgLookup lookup = [&own](std::string_view name) -> std::optional<fluent::Value> {
        // Searching from the back finds the later of two equal keys: after n=1 and then n=2, a
        // lookup of n gives 2.
        for (auto it = own.rbegin(); it != own.rend(); ++it) {
            if (it->first == name) return it->second;
        }
        // Reached only when no own argument matched, which is what lets an own argument hide the
        // global one.
        if (auto global = builtin_default(name)) return fluent::Value{false, 0, *global};
        return std::nullopt;
    };
    fluent::format_pattern(*pattern, lookup, out);
}

void render_into(const Bundle& bundle, const Text& text, std::string& out) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Text::Plain>) {
                out += v.text;
            } else if constexpr (std::is_same_v<V, Text::Lines>) {
                bool first = true;
                for (const auto& line : v.lines) {
                    // The separator goes before each line but the first, so lines a and b give no
                    // newline at the end, and an empty list adds nothing.
                    if (!first) out += '\n';
                    first = false;
                    render_into(bundle, line, out);
                }
            } else {
                render_message(bundle, v, out);
            }
        },
        text.value());
}

}  // namespace

std::string render_with(const Bundle& bundle, const Text& text) {
    std::string out;
    render_into(bundle, text, out);
    return out;
}

std::string render(const Text& text) { return render_with(bundle(), text); }

std::optional<std::string> lookup(std::string_view id) {
    const auto& b = bundle();
    // Asked first because render_with answers an unknown id with the id itself, which the caller
    // could not tell from a real message.
    if (b.find(id) == nullptr) return std::nullopt;
    return render_with(b, Text::message_owned(std::string(id)));
}

// The JSON and text forms of a Text, declared with it, are its rendering.
void to_json(nlohmann::ordered_json& json, const Text& text) { json = render(text); }
void to_json(nlohmann::json& json, const Text& text) { json = render(text); }

}  // namespace tessarin::l10n

fmt::format_context::iterator fmt::formatter<tessarin::l10n::Text>::format(const tessarin::l10n::Text& text,
                                                                           format_context& ctx) const {
    // The rendered string is a temporary that lives until this full expression ends, so the view
    // passed to the base formatter stays valid during the call.
    return fmt::formatter<std::string_view>::format(tessarin::l10n::render(text), ctx);
}
