#pragma once

#include <memory>

#include "src/cli/command.hpp"

/// The catalogue's words for the tessarin command tree: descriptions,
/// argument and value help, headings, help templates and the root's closing
/// lines, put in when they are shown.
namespace tessarin::cli {

/// The wording that the definition carries; the texts of a command come
/// from "help-cmd-<path>" and its arguments' help from
/// "help-arg-<path>-<id>", else "help-arg-<id>" (the root's path is "root").
std::shared_ptr<const Wording> catalogue_wording();

/// The parser's fixed words in the catalogue's wording.
Labels localized_labels();

}  // namespace tessarin::cli
