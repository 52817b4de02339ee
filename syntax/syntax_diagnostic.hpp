#pragma once

// Parse diagnostics: the one error a failed lex or parse reports, with a stable
// code, named arguments, a message rendered from a fixed English template, a
// byte span, a 1-based line and column, and an excerpt of the source line.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tessarin::syntax {

/// The value of one named argument of a diagnostic: a text substituted as it
/// stands, or the code of another message whose (placeholder-free) template is
/// substituted.
struct DiagnosticArg {
    /// Refers to another row of the message table by its code.
    struct Message {
        std::string_view code;
        bool operator==(const Message&) const = default;
    };

    std::variant<std::string, Message> value;

    static DiagnosticArg text(std::string t) { return {std::move(t)}; }
    static DiagnosticArg message(std::string_view code) { return {Message{code}}; }

    bool operator==(const DiagnosticArg&) const = default;
};

/// Named arguments, kept sorted by name (byte-wise).
using DiagnosticArgs = std::map<std::string_view, DiagnosticArg>;

/// One row of the message table. `args` only documents the template.
struct ParseMessage {
    std::string_view code;
    std::string_view text;
    std::span<const std::string_view> args;
};

/// A lexical or syntactic error.
struct ParseDiagnostic {
    std::string message;    ///< rendered English message; empty when rendering failed
    std::string excerpt;    ///< the source line holding `start`, at most 200 characters and "…"
    std::string_view code;  ///< a code of the message table, e.g. "token.expected"
    DiagnosticArgs args;
    std::uint64_t start = 0;   ///< byte offset where the error begins, as reported
    std::uint64_t end = 0;     ///< byte offset one past the offending text, as reported
    std::uint64_t line = 1;    ///< 1-based line of `start`
    std::uint64_t column = 1;  ///< 1-based column of `start`, in characters
};

/// The whole message table (26 rows).
std::span<const ParseMessage> parse_messages();

/// The row whose code equals `code` exactly, or null.
const ParseMessage* message_template(std::string_view code);

/// Renders the template of `code` with `args`; none when the code is unknown,
/// a placeholder has no argument, or a Message argument cannot be rendered.
std::optional<std::string> render_message(std::string_view code, const DiagnosticArgs& args);

/// Builds a diagnostic over `source` (the whole text lexed or parsed). Never
/// fails: offsets past the end or inside a character are clamped for the line,
/// column and excerpt, while `start` and `end` are kept as given.
ParseDiagnostic make_diagnostic(std::string_view source, std::uint64_t start, std::uint64_t end, std::string_view code,
                                DiagnosticArgs args);

/// An argument map holding the one entry, or an empty map.
DiagnosticArgs diagnostic_args(std::optional<std::pair<std::string_view, DiagnosticArg>> entry);

}  // namespace tessarin::syntax
