#pragma once
// The ".bak" copy that keeps a harness file as it was before setup first
// changed it, and its return on uninstall. Shared by the JSON, TOML and
// Markdown edits.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvu/install_result.hpp"

namespace corvu {

/// The file's backup: its whole name with ".bak" appended, in its folder.
std::filesystem::path backup_path(const std::filesystem::path& path);

/// Saves `present`, the text of the file at `path`, as its backup when
/// nothing is at the backup's path yet, with the file's own permission bits;
/// an existing backup is never overwritten. Takes no lock.
std::expected<void, InstallNote> save_backup(const std::filesystem::path& path, std::string_view present);

/// Writes `new_text` over `path`, after `save_backup` of `present` when it is
/// given. Takes no lock.
std::expected<void, InstallNote> write_with_backup(const std::filesystem::path& path,
                                                   std::optional<std::string_view> present, std::string_view new_text);

/// The backup's text when it equals one of `candidates` with all white space
/// removed from both; none otherwise, or when it cannot be read.
std::optional<std::string> read_matching_backup(const std::filesystem::path& path,
                                                std::span<const std::string> candidates);

}  // namespace corvu
