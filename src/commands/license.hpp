#pragma once

#include <expected>
#include <string_view>

#include "src/base/error.hpp"

namespace tessarin::commands::license {

/// The program's licence, a short Markdown document ending in a line feed.
extern const std::string_view LICENSE_TEXT;
/// The notices of the components built in, generated from the installed
/// packages when the program is built.
extern const std::string_view NOTICES_TEXT;

/// Prints the licence and the notices: as text, two blank lines between
/// them, or as the JSON object {"license", "notices"}. Offline.
std::expected<void, CliError> run(bool json, bool pretty);

}  // namespace tessarin::commands::license
