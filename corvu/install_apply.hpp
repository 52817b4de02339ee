#pragma once
// The run of a setup inside the library: every chosen harness is planned and
// its actions carried out one by one, each giving one result row. Nothing
// here fails as a whole: a problem is a row that says why or what to do.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvu/harnesses.hpp"
#include "corvu/install_payload.hpp"
#include "corvu/install_plan.hpp"
#include "corvu/install_result.hpp"

namespace corvu {

/// Plans each harness in the given order and applies its actions at once, so
/// that a later harness sees what an earlier one wrote. An action whose key an
/// earlier one of the run had is dropped without a row; a project-only harness
/// is passed over in the user scope. The rows come in the order applied.
std::vector<InstallOutcome> install_into_harnesses(const HarnessContext& context, const InstallPayload& payload,
                                                   std::span<const Harness* const> harnesses,
                                                   const InstallOptions& options);

/// Carries out one action in the options' mode (install, uninstall, refresh,
/// dry run) and gives its row.
InstallOutcome apply_action(const HarnessContext& context, const InstallPayload& payload, const InstallAction& action,
                            const InstallOptions& options);

/// What the user can add to a JSON or TOML file by hand, on one line; none
/// for other targets, without a server, or for a file that takes no entry.
std::optional<std::string> server_entry_snippet(const ActionTarget& target, const InstallPayload& payload);

/// After a removal from `file`: deletes its ".bak" when the file now equals
/// it; else, when a backup is there, keeps it and appends `BackupKept`.
void clean_up_backup(const std::filesystem::path& file, std::vector<InstallNote>& notes);

}  // namespace corvu
