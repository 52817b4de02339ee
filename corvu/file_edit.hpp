#pragma once
// The frame of every edit of a harness file's content (JSON, TOML, Markdown):
// the project check on the file and its backup, the file's lock around the
// read, the decision and the write, backups on the first change, and on
// uninstall the backup given back when nothing else has changed.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvu/file_steps.hpp"
#include "corvu/install_result.hpp"

namespace corvu {

/// What an install edit makes of a file's text.
struct EditedText {
    /// `Created`, `Updated` or `Unchanged` (nothing is written then).
    InstallStatus status;
    std::string text;
    /// Written without a backup, as if the file had not existed.
    bool as_new = false;
};

/// What an uninstall edit leaves of a file's text.
struct RemovalTexts {
    /// Texts the backup may equal (white space ignored) to be given back.
    std::vector<std::string> candidates;
    /// Written when no backup matches.
    std::string remaining;
    /// Nothing is left: the file is deleted when no backup matches.
    bool delete_file = false;
};

/// The install edit of one file: none for a missing file.
using InstallEdit = std::function<std::expected<EditedText, InstallNote>(const std::optional<std::string>& present)>;
/// The uninstall edit of an existing file: none when nothing of ours is there.
using RemovalEdit = std::function<std::expected<std::optional<RemovalTexts>, InstallNote>(const std::string& present)>;

/// Runs an install edit under the file's lock, which it takes itself: a
/// refusal from `edit` is `Refused`, a lock or I/O failure `Failed`; a dry
/// run writes nothing. The first change of a file that existed saves it as
/// its backup, whatever it holds: an entry of our name may be the user's own.
StepResult run_install_edit(const WriteContext& context, const std::filesystem::path& path, const InstallEdit& edit);

/// Why our entry is taken out of a file.
enum class RemovalCause {
    /// An uninstall takes back what setup added: a file left with nothing is
    /// deleted without a copy.
    Uninstall,
    /// An install puts the server elsewhere and takes out an entry that no
    /// setup of this version wrote: the file is saved first even when it goes.
    Displaced,
};

/// Runs an uninstall edit under the file's lock, which it takes itself: a
/// missing file or no entry is `Absent`; otherwise `Removed`, after giving
/// the backup back, writing what remains, or deleting the file. A file that
/// is rewritten, and for `Displaced` one that is deleted, is first saved as
/// its backup when it has none.
StepResult run_removal_edit(const WriteContext& context, const std::filesystem::path& path, const RemovalEdit& edit,
                            RemovalCause cause = RemovalCause::Uninstall);

}  // namespace corvu
