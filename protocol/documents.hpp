#pragma once

// A JSON document of the client's own that never travels to the service: an
// entry of the method catalogue.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "protocol/codec.hpp"

namespace tessarin::protocol {

/// A template in plain text and in TeX, placeholders unfilled; both are always written.
struct TextTex {
    std::string text{};
    std::string tex{};

    static constexpr std::string_view json_name = "TextTex";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("text", &TextTex::text), codec::field("tex", &TextTex::tex)};
    }
    bool operator==(const TextTex&) const = default;
};

/// One bind of a rule with its kind ("expression", "symbol", …), written as
/// the two-element array [name, kind].
struct MethodBind {
    std::string name{};
    std::string kind{};
    bool operator==(const MethodBind&) const = default;
};

/// One entry of the method catalogue as the methods command prints it. The
/// catalogue itself lives above this package; its caller fills this.
struct MethodInfo {
    std::string id{};
    /// "rule", "algorithm" or "fallback".
    std::string kind{};
    std::string name{};
    std::vector<std::string> binds{};
    std::vector<MethodBind> kinds{};
    std::optional<TextTex> template_text{};
    std::optional<TextTex> why{};
    std::optional<std::string> formula{};
    /// Only a routine rule writes the member, and then as true.
    bool routine = false;

    static constexpr std::string_view json_name = "MethodInfo";
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("id", &MethodInfo::id),
            codec::field("kind", &MethodInfo::kind),
            codec::field("name", &MethodInfo::name),
            codec::field("binds", &MethodInfo::binds),
            codec::field("kinds", &MethodInfo::kinds, codec::optional),
            codec::field("template", &MethodInfo::template_text, codec::optional),
            codec::field("why", &MethodInfo::why, codec::optional),
            codec::field("formula", &MethodInfo::formula, codec::optional),
            codec::field("routine", &MethodInfo::routine, codec::optional),
        };
    }

    static void write_to_text(std::string& out, const MethodInfo& info);
    /// Starts at `level`, the indented writer's current nesting level.
    static void write_to_pretty_text(std::string& out, const MethodInfo& info, std::size_t level = 0);
    bool operator==(const MethodInfo&) const = default;
};

namespace codec {

template <>
struct JsonWrite<MethodBind> {
    static void to_text(std::string& out, const MethodBind& b) {
        out.push_back('[');
        write_escaped_str(out, b.name);
        out.push_back(',');
        write_escaped_str(out, b.kind);
        out.push_back(']');
    }
    static void to_pretty_text(std::string& out, const MethodBind& b, std::size_t level, std::string_view indent) {
        PrettyArray array(out, level, indent);
        write_escaped_str(array.element(), b.name);
        write_escaped_str(array.element(), b.kind);
        array.end();
    }
    static JsonValue to_value(const MethodBind& b) { return JsonValue::array({b.name, b.kind}); }
};

}  // namespace codec
}  // namespace tessarin::protocol
