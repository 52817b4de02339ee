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
term::EnvLookup program_environment();

/// The definition as the parser needs it: built from the argument records
/// (args.hpp) and finished (help and version flags, `help` commands, usage
/// names), its words left to the moment they are shown (`Wording`): help
/// words the command it prints, so a run that only parses formats no help
/// text and reads no catalogue. Reads TESSARIN_OUTPUT, TESSARIN_API_URL and
/// TESSARIN_TIMEOUT through `env`. Built anew each call.
Command definition(const term::EnvLookup& env);

/// The complete definition, every command localised (completion scripts).
Command command(const term::EnvLookup& env);
Command command();

/// Parses the words after the program name into `Cli`. A refusal, a help or
/// version request and a failed read-back all come back as the error, to be
/// handed to `exit_on_parse_error`.
std::expected<Cli, ParseError> parse_args(std::span<const std::string> words, const term::EnvLookup& env);
std::expected<Cli, ParseError> parse_args(std::span<const std::string> words);

/// `Cli` with the names of the options with variables ("api_url", "output",
/// "timeout") whose value came from the environment: those a parse of the
/// same words without any variable would leave unset.
struct ParsedLine {
    Cli cli;
    std::vector<std::string> env_sourced;
};
std::expected<ParsedLine, ParseError> parse_line(std::span<const std::string> words, const term::EnvLookup& env);

}  // namespace tessarin::cli
