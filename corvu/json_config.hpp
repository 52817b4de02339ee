#pragma once
// The server's entry in a harness's JSON configuration file (comments and
// trailing commas allowed): reading it back, installing it and removing it,
// with everything else in the file left as it was.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvu/file_edit.hpp"
#include "corvu/file_steps.hpp"
#include "corvu/install_result.hpp"
#include "corvu/jsonc_document.hpp"
#include "protocol/json_value.hpp"

namespace corvu {

/// Parses a configuration file's text; an error is the note `JsonInvalid` with
/// "{} on line {} column {}". Empty text is a document without a root.
std::expected<JsoncDocument, InstallNote> parse_json_config(std::string text);

/// The server's present entry: the member `server_name` of the object that
/// `key_path` leads to from the root. None on any failure on the way (no
/// file, unreadable, not JSON, a member that is not an object); no note.
std::optional<tessarin::protocol::JsonValue> read_json_config(const std::filesystem::path& path,
                                                              std::span<const std::string> key_path,
                                                              std::string_view server_name);

/// The install edit on a text: the entry put under `server_name` at
/// `key_path` (missing objects of the path appended), with the status it
/// makes. `Unchanged` when an equal entry (members in any order) is there;
/// the text is then as it was. An edit whose result would not read is the
/// refusal `JsonEditInvalid`. `path` only names the file in a refusal.
std::expected<EditedText, InstallNote> install_server_entry_text(std::string text, const std::filesystem::path& path,
                                                                 std::span<const std::string> key_path,
                                                                 std::string_view server_name,
                                                                 const tessarin::protocol::JsonValue& entry);

/// The uninstall edit on a text: none when there is no entry to remove;
/// else the candidates T1 (the entry removed) and T2 (the key path's objects
/// it emptied removed too), T2 to write, and the file deleted when T2's root
/// has no member left. `path` only names the file in a refusal.
std::expected<std::optional<RemovalTexts>, InstallNote> remove_server_entry_text(std::string text,
                                                                                 const std::filesystem::path& path,
                                                                                 std::span<const std::string> key_path,
                                                                                 std::string_view server_name);

/// Installs the entry into the file under its lock, which it takes itself:
/// `Done` with `Created` (also a new file; no backup then), `Updated` (in
/// place) or `Unchanged` (nothing written); `Refused` (`JsonInvalid`,
/// `JsonNotObject`, `KeyNotObject`, `JsonEditInvalid`, `OutsideProject`; the
/// file untouched) or
/// `Failed`. A dry run reads and locks, and writes nothing.
StepResult install_server_entry_json(const WriteContext& context, const std::filesystem::path& path,
                                     std::span<const std::string> key_path, std::string_view server_name,
                                     const tessarin::protocol::JsonValue& entry);

/// Removes the entry under the file's lock, which it takes itself (the caller
/// must not hold it): `Done` with `Removed` or `Absent`, `Refused` or
/// `Failed`. The backup is written back when it matches the file without the
/// entry (white space ignored); a root left without members deletes the file.
/// `cause` says what becomes of a file without a backup (`run_removal_edit`).
StepResult remove_server_entry_json(const WriteContext& context, const std::filesystem::path& path,
                                    std::span<const std::string> key_path, std::string_view server_name,
                                    RemovalCause cause = RemovalCause::Uninstall);

}  // namespace corvu
