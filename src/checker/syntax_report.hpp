#pragma once
// A syntax error that comes back from the service, shown as the local check
// report of the text it refused.

#include <string_view>

#include "src/base/error.hpp"

namespace tessarin::checker {

/// A service syntax error with readable, non-empty `details.diagnostics`
/// gains the check report of `text`; every other error comes back unchanged.
CliError attach_check_report(std::string_view text, CliError error);

}  // namespace tessarin::checker
