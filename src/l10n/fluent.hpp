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
