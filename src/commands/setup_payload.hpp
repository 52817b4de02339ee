#pragma once
// What setup and doctor know of this machine and of what setup installs.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvu/harnesses.hpp"
#include "corvu/install_payload.hpp"
#include "platform/env.hpp"
#include "src/base/error.hpp"
#include "l10n/builtin_defaults.hpp"

namespace tessarin::commands::setup {

/// The home folder, the current folder and the harness homes. Fails with
/// "errors-no-home" or "errors-no-cwd".
std::expected<corvu::HarnessContext, CliError> harness_context(
    const platform::Environment& env = platform::environment());

/// Whether a payload carries the texts that are written, or only the names
/// that listing, removing and the health check look at.
enum class PayloadTexts { written, names_only };

/// The skill, the guide as its reference, the rule, the instruction block and
/// the locks folder (not created); with a base address, the remote server at
/// the address followed by "/mcp". With `names_only` the skill's files are
/// named but left empty (building the guide is most of the work). Fails only
/// when the configuration folder cannot be found.
std::expected<corvu::InstallPayload, CliError> install_payload(
    std::optional<std::string_view> base_url, const platform::Environment& env = platform::environment(),
    PayloadTexts texts = PayloadTexts::written);

/// `text` with every "{name}" of a built-in value replaced, entry by entry in
/// the list's order, each on the result of the one before.
std::string fill_builtin_values(std::string_view text,
                                std::span<const l10n::NamedText> values = l10n::builtin_defaults());

/// The two templates, placeholders unfilled.
std::string_view skill_md_template();
std::string_view instructions_template();

}  // namespace tessarin::commands::setup
