#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "src/cli/command.hpp"

namespace tessarin::cli {

enum class HelpMode : std::uint8_t { brief, full };

/// The help of a finished command. `full` (--help) lays options out with
/// their help on the next line and lists possible values with their help;
/// commands without such texts look the same in both modes. Placeholders of
/// the command's template: {before-help} {about} {about-with-newline}
/// {usage-heading} {usage} {all-args} {subcommands} {positionals} {options}
/// {after-help} {name} {bin} {version} {tab}. Ends with one line feed. A
/// command with a wording is worded first (a copy).
term::StyledStr render_help(const Command& cmd, HelpMode mode);

/// The usage line without a heading: "tool keys [OPTIONS] <COMMAND>".
term::StyledStr render_usage(const Command& cmd);

/// The usage line behind its heading in the usage style: "Usage: tool ...".
term::StyledStr render_usage_with_heading(const Command& cmd);

/// The version line: the program name, a blank, the version, a line feed.
std::string render_version(const Command& root);

/// Terminal columns that `text` takes (escape sequences excluded).
std::size_t display_width(std::string_view text);

}  // namespace tessarin::cli
