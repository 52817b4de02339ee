#pragma once

#include <expected>
#include <string_view>

#include "assist/render/methods.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::methods {

/// The catalogue entry whose id is exactly `id`, else the unknown-method
/// usage error with up to three near ids as its hint. Prints nothing.
std::expected<const assist::MethodInfo*, CliError> method_detail(std::string_view id);

/// Lists the offline method catalogue, or shows one entry, as text or JSON.
std::expected<void, CliError> run(const Settings& settings, const cli::MethodsArgs& args);

}  // namespace tessarin::commands::methods
