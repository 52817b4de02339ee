#pragma once
// What an update that was cut short (killed, or the machine stopped) leaves
// behind, and how a later update tells it from the work of one still running:
// each update holds a lock on every folder and file it makes, so that one
// nobody holds has no owner left.

#include <filesystem>
#include <string>
#include <string_view>

namespace pavek {

/// Where the updates' temporary folders are made: `TMPDIR` when set and not
/// empty, else /tmp.
std::filesystem::path temp_root();

/// The start of an update's temporary folder's name; 6 random letters and
/// digits follow.
inline constexpr std::string_view UPDATE_FOLDER_PREFIX = "tessarin-update-";

/// The start of the names of the trial copies beside the executable, and of
/// the new program's copy before it is renamed over it.
std::string space_trial_prefix(std::string_view binary_name);
std::string new_copy_prefix(std::string_view executable_file_name);

/// Marks the folder or file open at `fd` as this update's for as long as the
/// descriptor stays open. False when another holds it.
bool hold_while_open(int fd);

/// Removes, in `temp_root`, folders named like an update's temporary folder
/// that are this user's, are no link and that no running update holds.
void remove_stale_update_folders(const std::filesystem::path& temp_root);

/// Removes, in `install_folder`, the trial copies and new copies that earlier
/// updates left: files named so (exactly 6 letters and digits after the
/// prefix), this user's, no link, and held by no running update.
void remove_stale_trial_files(const std::filesystem::path& install_folder, std::string_view binary_name,
                              std::string_view executable_file_name);

}  // namespace pavek
