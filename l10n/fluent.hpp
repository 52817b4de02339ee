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
