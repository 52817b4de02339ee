#include "corvu/file_edit.hpp"

#include <utility>

#include "corvu/backup.hpp"

namespace corvu {
namespace fs = std::filesystem;

namespace {

/// The file's text read under its lock, which stays held while the value
/// lives; a project's file or backup that leads out of the project is refused
/// before anything is read.
struct LockedText {
    FileLock lock;
    std::optional<std::string> text;
};

std::expected<LockedText, StepResult> read_locked(const WriteContext& context, const fs::path& path) {
    for (const fs::path& target : {path, backup_path(path)}) {
        if (auto outside = outside_project(context, target))
            return std::unexpected(StepResult::refused(std::move(*outside)));
    }
    auto lock = acquire_file_lock(context, path);
    if (!lock) return std::unexpected(StepResult::failed(std::move(lock.error())));
    auto text = read_text_file(path);
    if (!text) return std::unexpected(StepResult::failed(std::move(text.error())));
    return LockedText{std::move(*lock), std::move(*text)};
}

}  // namespace

StepResult run_install_edit(const WriteContext& context, const fs::path& path, const InstallEdit& edit) {
    auto locked = read_locked(context, path);
    if (!locked) return std::move(locked.error());
    const std::optional<std::string>& present = locked->text;
    auto edited = edit(present);
    if (!edited) return StepResult::refused(std::move(edited.error()));
    if (edited->status == InstallStatus::Unchanged || context.dry_run) return StepResult::done(edited->status);
    std::optional<std::string_view> old;
    if (present && !edited->as_new) old = *present;
    if (auto written = write_with_backup(path, old, edited->text); !written)
        return StepResult::failed(std::move(written.error()));
    return StepResult::done(edited->status);
}

StepResult run_removal_edit(const WriteContext& context, const fs::path& path, const RemovalEdit& edit,
                            RemovalCause cause) {
    auto locked = read_locked(context, path);
    if (!locked) return std::move(locked.error());
    if (!locked->text) return StepResult::done(InstallStatus::Absent);
    const std::string& present = *locked->text;
    auto removal = edit(present);
    if (!removal) return StepResult::refused(std::move(removal.error()));
    if (!*removal) return StepResult::done(InstallStatus::Absent);
    if (context.dry_run) return StepResult::done(InstallStatus::Removed);

    std::expected<void, InstallNote> finished;
    if (auto backup = read_matching_backup(path, (*removal)->candidates)) {
        finished = replace_file_atomically(path, *backup);
    } else if ((*removal)->delete_file) {
        // What an install displaces was never ours to drop: it is kept beside.
        if (cause == RemovalCause::Displaced) finished = save_backup(path, present);
        if (finished) finished = remove_file_noted(path);
    } else {
        // The entry taken out may be one the user wrote: a file without a
        // backup keeps its present text as one.
        finished = write_with_backup(path, present, (*removal)->remaining);
    }
    if (!finished) return StepResult::failed(std::move(finished.error()));
    return StepResult::done(InstallStatus::Removed);
}

}  // namespace corvu
