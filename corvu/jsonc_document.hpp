#pragma once
// A JSON text that may hold line and block comments and trailing commas, kept
// as it was read together with the place of every value. Every edit is a
// splice of the text: bytes outside the changed member stay as they were, so
// comments, order and layout survive, and an unchanged document writes back
// byte for byte.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_edit.hpp"
#include "protocol/json_value.hpp"

namespace corvu {

enum class JsoncKind { Null, Boolean, Number, String, Array, Object };

struct JsoncMember;

/// One value of the text: its kind and the bytes [begin, end) it spans.
struct JsoncValue {
    JsoncKind kind = JsoncKind::Null;
    std::size_t begin = 0;
    std::size_t end = 0;
    /// An object's members in file order.
    std::vector<JsoncMember> members;
    /// An array's elements.
    std::vector<JsoncValue> items;

    bool is_object() const { return kind == JsoncKind::Object; }
    /// The last member named `name`: of a name given twice, JSON readers keep
    /// the last.
    const JsoncMember* find(std::string_view name) const;
};

struct JsoncMember {
    /// The decoded name.
    std::string name;
    /// Where the quoted name starts.
    std::size_t key_begin = 0;
    /// Just past the name's closing quote.
    std::size_t key_end = 0;
    JsoncValue value;
    /// The comma that follows the value, when there is one.
    std::optional<std::size_t> comma;
};

/// Why a text did not parse and where: line from 1, column in characters from 1.
struct JsoncError {
    std::string description;
    std::size_t line = 0;
    std::size_t column = 0;

    /// "{description} on line {line} column {column}".
    std::string to_string() const;
};

/// One replacement of the text (offsets of the text it was made against).
using JsoncEdit = tessarin::platform::TextEdit;
using JsoncEdits = tessarin::platform::TextEdits;

class JsoncDocument {
public:
    /// Nesting deeper than this is refused (the parse is recursive).
    static constexpr int max_depth = 256;

    /// Reads the text: JSON with comments and trailing commas, an optional UTF-8
    /// byte order mark. A text of only white space and comments has no root.
    /// Linear in the text's length.
    static std::expected<JsoncDocument, JsoncError> parse(std::string text);

    const std::string& text() const { return text_; }
    /// None for a document without a value.
    const JsoncValue* root() const { return root_ ? &*root_ : nullptr; }

    /// The value as a JSON value, members in file order (a name given twice in
    /// its first place with its last value); none when it cannot be one: a string that is not UTF-8 or
    /// holds a lone surrogate, a number beyond a double's range.
    std::optional<tessarin::protocol::JsonValue> to_json(const JsoncValue& value) const;

    // Edits as data: each computes the replacements that make it, against the
    // present text, and changes nothing; `apply` makes them. After an applied
    // edit every JsoncValue and JsoncMember taken from the document before it
    // is stale. New lines take the file's line ending and the indentation of
    // their neighbours.

    /// Gives a document without a root the value, after the comments it holds;
    /// none when it has a root.
    JsoncEdits set_root(const tessarin::protocol::JsonValue& value) const;
    /// Replaces a value in place: its member keeps its name, place, neighbours
    /// and comments.
    JsoncEdits replace(const JsoncValue& value, const tessarin::protocol::JsonValue& with) const;
    /// Adds a member after the object's last one (and after a comment on that
    /// member's line).
    JsoncEdits append(const JsoncValue& object, std::string_view name,
                      const tessarin::protocol::JsonValue& value) const;
    /// Removes the member `find` gives with its separator, and with its
    /// line and a comment on it when the member stands on lines of its own.
    /// None when there is no such member.
    std::optional<JsoncEdits> remove(const JsoncValue& object, std::string_view name) const;

    /// Makes the edits, which must lie inside the text and not overlap, and
    /// reads the result again. A result that does not read (or edits that do
    /// not fit the text) is the error, with the place in the edited text, and
    /// the document stays as it was.
    std::expected<void, JsoncError> apply(const JsoncEdits& edits);

private:
    JsoncDocument() = default;

    std::string text_;
    std::optional<JsoncValue> root_;
    std::string newline_ = "\n";
};

/// Equality of JSON values with objects compared by their members in any order,
/// arrays element by element, numbers by value.
bool json_values_equal(const tessarin::protocol::JsonValue& a, const tessarin::protocol::JsonValue& b);

}  // namespace corvu
