#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessarin::l10n::fluent {

/// The subset of Fluent syntax that the catalogue uses: messages with a
/// value, "{ $name }" and string-literal placeables, select expressions with
/// identifier or number keys, comments. Terms, attributes, references and
/// functions are not supported; an entry that uses them does not parse.

struct Element;

struct Variant {
    /// An identifier key such as `one`, or an exact number such as `0`.
    std::variant<std::string, double> key;
    std::vector<Element> pattern;
};

struct Element {
    enum class Kind { text, variable, select };
    Kind kind = Kind::text;
    /// The text of a text element (string literals are folded into text), or
    /// the variable's name for a variable or a select.
    std::string text;
    std::vector<Variant> variants;  // select only
    std::size_t default_variant = 0;
};

using Pattern = std::vector<Element>;

struct Message {
    std::string_view id;  // points into the resource's text
    Pattern value;
};

/// Parses a resource. Entries that fail to parse are skipped; the others,
/// before and after them, are kept in order.
std::vector<Message> parse_resource(std::string_view source);

/// Where an entry that may be a message starts: its id and the offset of its
/// line in the resource.
struct MessageStart {
    std::string_view id;  // points into the resource's text
    std::size_t offset;
};

constexpr bool is_id_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_id_char(char c) { return is_id_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

/// Calls `found(id, offset)` for each line of a resource that opens with an
/// identifier and "=", in order; also at compile time.
template <class Found>
constexpr void for_each_message_start(std::string_view source, Found&& found) {
    std::size_t line = 0;
    while (line < source.size()) {
        std::size_t end = source.find('\n', line);
        if (end == std::string_view::npos) end = source.size();
        std::size_t i = line;
        if (is_id_start(source[i])) {
            while (i < end && is_id_char(source[i])) ++i;
            const std::size_t id_end = i;
            while (i < end && source[i] == ' ') ++i;
            if (i < end && source[i] == '=') found(source.substr(line, id_end - line), line);
        }
        line = end + 1;
    }
}

/// The lines of a resource that open with an identifier and "=", in order.
/// They are exactly the places where `parse_resource` tries a message (a
/// message that parses never reaches over such a line), so that a message
/// can be parsed alone with `parse_message_at` when it is first needed.
std::vector<MessageStart> message_starts(std::string_view source);

/// Parses the one message that starts at `offset`; none when it does not
/// parse.
std::optional<Message> parse_message_at(std::string_view source, std::size_t offset);

/// The value of one argument while a pattern is formatted.
struct Value {
    bool is_number = false;
    double number = 0;
    std::string_view text;
};

/// Finds an argument by name.
using ArgLookup = std::function<std::optional<Value>(std::string_view name)>;

/// Appends the pattern formatted with the arguments; a missing argument shows
/// as "{$name}".
void format_pattern(const Pattern& pattern, const ArgLookup& args, std::string& out);

}  // namespace tessarin::l10n::fluent
