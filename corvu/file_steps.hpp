#pragma once
// The steps every harness edit goes through. An edit of one file runs, under
// the file's lock: `acquire_file_lock`, `read_text_file`, decide, then
// `replace_file_atomically` unless the run is a dry run; the lock is dropped
// on every way out. `write_file_locked` is that sequence for a file whose
// whole new text is known beforehand.
//
// In the project scope every step that reads or writes a target first asks
// `outside_project`: a project's file must not lead (through a link) to a file
// elsewhere, such as one in the home folder.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "corvu/harnesses.hpp"
#include "corvu/install_result.hpp"
#include "platform/clock.hpp"
#include "platform/file_lock.hpp"

namespace corvu {

/// What every writing step takes besides its target.
struct WriteContext {
    /// The folder of the lock files, shared with the main program's locks.
    std::filesystem::path lock_dir;
    /// Report what would change and write nothing (locks are still taken).
    bool dry_run = false;
    /// In the project scope, the project folder: targets must resolve inside
    /// it. None in the user scope, where links are followed wherever they lead.
    std::optional<std::filesystem::path> project_dir;
    /// The clock of the lock waits; the real one when null.
    tessarin::platform::Clock* clock = nullptr;
};

/// The guard of one held lock; dropping it releases the lock.
using FileLock = tessarin::platform::FileLock;

/// Takes the lock of `target` in `lock_dir` (the same lock file the main
/// program takes for that file), waiting up to 5 s while another holder has
/// it. Failures: `Io` create (the folder or the lock file), or `FileLocked`
/// with `target` as passed.
std::expected<FileLock, InstallNote> acquire_file_lock(const std::filesystem::path& lock_dir,
                                                       const std::filesystem::path& target,
                                                       tessarin::platform::Clock* clock = nullptr);
/// The same with the context's lock folder and clock.
std::expected<FileLock, InstallNote> acquire_file_lock(const WriteContext& context,
                                                       const std::filesystem::path& target);

/// Runs just before the rename of a replacement; an error fails it there.
using BeforeRename = std::function<std::error_code(const std::filesystem::path& temporary)>;

/// The end of the name of a harness file's temporary sibling.
inline constexpr std::string_view HARNESS_TEMP_SUFFIX = ".corvu-tmp";

/// Replaces the whole file in one rename of a complete temporary sibling
/// (".<name>.XXXXXX.corvu-tmp"); the caller holds the file's lock, so the
/// siblings that runs killed before their rename left, a minute old or more,
/// are removed first. Creates the missing folders of `target`; an
/// existing target is resolved first, so a link stays a link and the file it
/// leads to is replaced, keeping its permission bits. A target without any
/// write bit is not replaced. On failure the target is as it was and no
/// temporary file is left: `Io` create (the parent folder) or `Io` write
/// (`target` as passed).
std::expected<void, InstallNote> replace_file_atomically(const std::filesystem::path& target, std::string_view content,
                                                         const BeforeRename& before_rename = {});

/// Locks, compares and replaces one whole file: `Done` with `Created`,
/// `Updated` or `Unchanged` (equal bytes; nothing is written), `Refused` with
/// `OutsideProject`, or `Failed`. A dry run takes the lock and reports the same
/// status, but creates no file and no folder.
StepResult write_file_locked(const WriteContext& context, const std::filesystem::path& target, std::string_view text);

/// The whole file as UTF-8 text; none when it does not exist. Any other
/// failure, invalid UTF-8 included, is an `Io` read note.
std::expected<std::optional<std::string>, InstallNote> read_text_file(const std::filesystem::path& path);

/// Deletes a file (links followed to see that it is there; the link itself is
/// what goes) and then its folder when that is now empty. Takes no lock.
/// `Done` with `Removed` (also in a dry run, which deletes nothing) or
/// `Absent`, `Refused` with `OutsideProject`, or `Failed` with `Io` remove.
StepResult remove_target(const WriteContext& context, const std::filesystem::path& path);

/// Deletes one file; a failure is an `Io` remove note.
std::expected<void, InstallNote> remove_file_noted(const std::filesystem::path& path);

/// Removes `first`, then `second`, each only when it is an empty folder; gives
/// the error of the second, which callers may ignore.
std::error_code remove_empty_folders(const std::filesystem::path& first, const std::filesystem::path& second);

/// The `Io` note of a failed operation on `path`.
InstallNote io_note(IoOperation operation, const std::filesystem::path& path, const std::error_code& error);
InstallNote io_note(IoOperation operation, const std::filesystem::path& path, std::string error_text);

/// `OutsideProject` when the context has a project and `target` resolves
/// outside it: an existing target by its resolved path, a missing one by its
/// nearest existing folder, resolved. None when the step may go on.
std::optional<InstallNote> outside_project(const WriteContext& context, const std::filesystem::path& target);

/// How a path is shown in results and plans: relative to the current folder
/// when it lies there (and the current folder is neither the home folder nor
/// the root), "~/…" when it lies under the home folder, else whole. Not valid
/// UTF-8 is shown with U+FFFD.
std::string display_path(const HarnessContext& context, const std::filesystem::path& path);

}  // namespace corvu
