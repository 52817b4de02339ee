#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "src/cli/command.hpp"
#include "src/cli/matches.hpp"
#include "src/cli/parse_error.hpp"

namespace tessarin::cli {

/// Parses the words that follow the program name against a finished
/// definition (see `finish`). Help and version requests come back as errors
/// of the kinds `display_help` and `display_version` carrying the text to
/// print. Global arguments are stored at the command that defines them and
/// copied into every chosen subcommand's result.
std::expected<ArgMatches, ParseError> parse(const Command& root, std::span<const std::string> words);

/// The same, for a tree whose root alone may be finished (`finish_top`): the
/// commands the words reach are finished on the way.
std::expected<ArgMatches, ParseError> parse(Command& root, std::span<const std::string> words);

/// The process arguments after the program name, as the system gave them.
std::vector<std::string> words_from_argv(int argc, const char* const* argv);

}  // namespace tessarin::cli
