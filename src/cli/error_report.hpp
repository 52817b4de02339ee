#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/error.hpp"
#include "src/cli/parse_error.hpp"
#include "l10n/text.hpp"

/// The one exit path of a command line that cannot be used.
namespace tessarin::cli {

/// The styles of the error block: error bold red, literal bold, valid green,
/// invalid yellow.
Styles parse_error_styles();

/// The message of a refused command line in the catalogue's words (no label,
/// tips or usage); several lines joined by line feeds, no final one. Without
/// styles no escape sequence is written.
std::string localize_parse_error(const ParseError& error, const Styles* styles);

/// The hint for errors whose shape suggests one (unknown arguments of the
/// root or `query`, `keys create`).
std::optional<Text> parse_error_hint(const ParseError& error);

/// Whether the refusal is shown as JSON: "--json", "--output=json" or
/// "--output json" before any "--", else TESSARIN_OUTPUT exactly "json".
bool parse_error_json_mode(std::span<const std::string> words, const term::EnvLookup& env);

/// What the exit path writes, built without writing it.
struct ParseFailureOutput {
    std::uint8_t exit_code = 2;
    /// Help or version text (stdout), with its escapes.
    std::optional<term::StyledStr> stdout_text;
    /// The text block for stderr, with its escapes (stripped on the way out
    /// when colour is off).
    std::optional<term::StyledStr> block;
    /// "hint: ..." with a line feed, never coloured.
    std::optional<std::string> hint_line;
    /// The JSON form: the error record and its one line for stderr.
    std::optional<protocol::ApiError> json;
    std::string json_line;
};

ParseFailureOutput parse_failure_output(const ParseError& error, std::span<const std::string> words,
                                        const term::EnvLookup& env);

/// Prints the failure (help and version on stdout with exit code 0; every
/// refusal as a block on stderr or as the JSON error, exit code 2) and ends
/// the process. `words` are the process arguments after the program name.
[[noreturn]] void exit_on_parse_error(const ParseError& error, std::span<const std::string> words);

}  // namespace tessarin::cli

namespace tessarin::cli {

/// "\n", `indent` and the message `id` rendered with `values` joined by ", "
/// (each in the valid style when `styles` is given): the tail that lists
/// possible values or subcommands.
std::string join_values_arg(const Styles* styles, std::string_view indent, std::string_view id,
                            const std::vector<std::string>& values);

}  // namespace tessarin::cli
