#pragma once

// The embedded language guide: a primer of the query language, a section on
// the command line or on the agent tools, and on request a reference of every
// listed function. Markdown; the shared figures come from the docs variables.

#include <string>

namespace tessarin::assist {

/// The primer; with `with_reference`, followed by the function reference.
std::string language_primer(bool with_reference);

/// "## Using the CLI" and "## Using the tools", placeholders still unfilled.
std::string cli_guide_section();
std::string tools_guide_section();

/// The whole guide: primer, "## More forms", the command-line section (or the
/// tools section, which keeps "{default_effort}" for its caller to fill), with
/// the docs variables filled; `full` appends the function reference unfilled.
std::string build_guide(bool full, bool tools);

}  // namespace tessarin::assist
