#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace tessarin::protocol {

/// The error of every JSON reader: a message, the position in the text (line
/// from 1, column in bytes from the start of the line; both 0 when there is
/// none), and whether the text was well-formed JSON of the wrong shape (data
/// error) or not well-formed at all (syntax error).
struct JsonError {
    enum class Kind { data, syntax };

    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
    Kind kind = Kind::data;

    static JsonError data(std::string message) { return {std::move(message), 0, 0, Kind::data}; }
    static JsonError syntax(std::string message, std::size_t line, std::size_t column) {
        return {std::move(message), line, column, Kind::syntax};
    }

    bool is_data() const noexcept { return kind == Kind::data; }
    bool is_syntax() const noexcept { return kind == Kind::syntax; }
    bool has_position() const noexcept { return line != 0; }

    /// The message, followed by " at line L column C" when the position is known.
    std::string to_string() const;

    friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

}  // namespace tessarin::protocol
