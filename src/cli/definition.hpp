#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "src/cli/args.hpp"
#include "src/cli/command.hpp"
#include "src/cli/parse_error.hpp"

/// The tessarin command line: the root with its global options and bare
/// query, the query options, the 21 commands, and the entry that parses the
/// process arguments into `Cli`.
namespace tessarin::cli {

/// "0.1.1 (<short commit>, <target triple>)".
std::string version_text();

/// The environment as the program sees it (`platform::environment()`).
EnvLookup program_environment();

/// The complete definition: built, finished (help and version flags, `help`
/// commands, usage names) and localised. Reads TESSARIN_OUTPUT,
/// TESSARIN_API_URL and TESSARIN_TIMEOUT through `env`. Built anew each call.
Command command(const EnvLookup& env);
Command command();

/// Adds the group "QueryFlags" and the twelve query options.
Command add_query_flags(Command cmd);
/// Appends the 21 commands.
Command add_subcommands(Command cmd);

/// Parses the words after the program name into `Cli`. A refusal, a help or
/// version request and a failed read-back all come back as the error, to be
/// handed to `exit_on_parse_error`.
std::expected<Cli, ParseError> parse_args(std::span<const std::string> words, const EnvLookup& env);
std::expected<Cli, ParseError> parse_args(std::span<const std::string> words);

/// `Cli` with the names of the options with variables ("api_url", "output",
/// "timeout") whose value came from the environment: those a parse of the
/// same words without any variable would leave unset.
struct ParsedLine {
    Cli cli;
    std::vector<std::string> env_sourced;
};
std::expected<ParsedLine, ParseError> parse_line(std::span<const std::string> words, const EnvLookup& env);

}  // namespace tessarin::cli
