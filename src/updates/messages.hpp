#pragma once

#include "pavek/update_error.hpp"
#include "src/base/error.hpp"

namespace tessarin::updates {

/// An updater failure that ends the `update` command, in the program's own
/// words: exit code 1, `internal`, no hint. URLs show no user information.
CliError updater_error_message(pavek::UpdateError error);

/// A failure to set up the updater: "errors-update-configure" around the
/// library's English text of the failure.
CliError update_configure_error(pavek::UpdateError error);

}  // namespace tessarin::updates
