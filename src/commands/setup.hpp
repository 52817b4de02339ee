#pragma once
// The setup command: choose the harnesses, ask when a person can answer, and
// install, refresh or remove through the harness library; and its listing.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvu/harnesses.hpp"
#include "corvu/install_plan.hpp"
#include "corvu/install_result.hpp"
#include "protocol/json_value.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::setup {

/// The harnesses that may act in the scope, in table order: every one but the
/// project-only ones, which join with `project`.
std::vector<const corvu::Harness*> allowed_harnesses(bool project);

/// The harnesses the options name, before anyone is asked. `detected` is
/// filled, in table order, with each allowed harness's detection when the
/// choice needed it. Fails for an unknown id or a project-only one without
/// `--project`.
std::expected<std::vector<const corvu::Harness*>, CliError> choose_harnesses(const corvu::HarnessContext& context,
                                                                             const cli::SetupArgs& args,
                                                                             std::vector<bool>& detected);

/// The lines of the question, heading to the line that asks for numbers;
/// `detected` per candidate.
std::vector<std::string> prompt_lines(std::span<const corvu::Harness* const> candidates,
                                      const std::vector<bool>& detected, std::span<const corvu::Harness* const> choice,
                                      bool uninstall);

/// The person's answer read against `count` candidates: none keeps the marked
/// ones, else the 0-based positions in the order typed. Usage errors for a
/// piece that is no number or a number not in the list.
std::expected<std::optional<std::vector<std::size_t>>, CliError> read_prompt_answer(std::string_view line,
                                                                                    std::size_t count);

/// The listing as a table, header first, lines joined by line feeds.
std::string listing_text(std::span<const corvu::HarnessRow> rows);

/// The listing as one JSON document.
protocol::JsonValue listing_json(std::span<const corvu::HarnessRow> rows, corvu::Scope scope);

/// Whether a row created or updated an MCP entry, so that running agents
/// must restart to load it.
bool plan_touches_mcp(std::span<const corvu::InstallOutcome> rows);

/// Prints the rows (a table, or one JSON document) and the restart notice;
/// exit code 1 when any row, shown or not, was refused or failed.
std::expected<std::uint8_t, CliError> finish_setup(const Settings& settings, const corvu::InstallOptions& options,
                                                   std::span<const corvu::InstallOutcome> outcomes);

/// The setup command: its exit code (0, or 1 when a row was refused or
/// failed) or the error that ended it.
std::expected<std::uint8_t, CliError> run(const Settings& settings, const cli::SetupArgs& args);

}  // namespace tessarin::commands::setup
