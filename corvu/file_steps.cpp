#include "corvu/file_steps.hpp"

#include <utility>
#include <vector>

#include "platform/atomic_write.hpp"
#include "platform/read_file.hpp"
#include "platform/utf8_text.hpp"

namespace corvu {
namespace fs = std::filesystem;
namespace platform = tessarin::platform;

namespace {

// The components of a path without the empty and "." pieces that repeated
// separators, a trailing separator or "./" leave.
std::vector<fs::path> components_of(const fs::path& path) {
    std::vector<fs::path> parts;
    for (const auto& part : path) {
        if (part.empty() || part == ".") continue;
        parts.push_back(part);
    }
    return parts;
}

// What is left of `path` below `folder`, compared component by component (an
// empty path when the two are the same); none when `path` is not under it.
std::optional<fs::path> relative_under(const fs::path& path, const fs::path& folder) {
    const auto parts = components_of(path);
    const auto base = components_of(folder);
    if (base.size() > parts.size()) return std::nullopt;
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (parts[i] != base[i]) return std::nullopt;
    }
    fs::path rest;
    for (std::size_t i = base.size(); i < parts.size(); ++i) rest /= parts[i];
    return rest;
}

bool same_components(const fs::path& a, const fs::path& b) { return components_of(a) == components_of(b); }

// Where a target really lies: an existing entry by its canonical path, a
// missing one by its nearest existing folder (a link to nothing counts as
// missing: a write replaces the link itself). None when it cannot be told.
std::optional<fs::path> resolved_location(const fs::path& target) {
    std::error_code ec;
    fs::path probe = fs::absolute(target, ec);
    if (ec) return std::nullopt;
    while (!fs::exists(probe, ec)) {
        const fs::path parent = probe.parent_path();
        if (parent == probe) break;
        probe = parent;
    }
    fs::path resolved = fs::canonical(probe, ec);
    if (ec) return std::nullopt;
    return resolved;
}

bool has_write_bit(fs::perms perms) {
    constexpr auto any_write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (perms & any_write) != fs::perms::none;
}

// Whether the file at `path` (links followed) is there and marked read-only.
// Mode bits, not access(): the superuser may write anywhere, but a file
// someone marked read-only is still theirs to keep.
bool marked_read_only(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    return !ec && fs::exists(status) && !has_write_bit(status.permissions());
}

// Deletes one entry that is not a folder (a link is deleted, not followed).
// A file marked read-only is kept, as it would be from a rewrite.
std::error_code delete_file(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) return std::make_error_code(std::errc::is_a_directory);
    if (marked_read_only(path)) return std::make_error_code(std::errc::permission_denied);
    if (!fs::remove(path, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return ec;
}

// Removes a folder only when it is one and empty.
std::error_code remove_empty_folder(const fs::path& folder) {
    std::error_code ec;
    const auto status = fs::symlink_status(folder, ec);
    if (ec) return ec;
    if (!fs::is_directory(status)) return std::make_error_code(std::errc::not_a_directory);
    fs::remove(folder, ec);
    return ec;
}

}  // namespace

InstallNote io_note(IoOperation operation, const fs::path& path, const std::error_code& error) {
    return io_note(operation, path, error.message());
}

InstallNote io_note(IoOperation operation, const fs::path& path, std::string error_text) {
    return {InstallNote::Io{operation, path, std::move(error_text)}};
}

std::expected<FileLock, InstallNote> acquire_file_lock(const fs::path& lock_dir, const fs::path& target,
                                                       platform::Clock* clock) {
    platform::FileLockOptions options;
    options.clock = clock;
    auto lock = platform::acquire_file_lock(lock_dir, target, options);
    if (lock) return std::move(*lock);
    const auto& error = lock.error();
    if (error.kind == platform::FileLockError::Kind::Locked)
        return std::unexpected(InstallNote{InstallNote::FileLocked{target}});
    // The folder, the lock file, or the lock call on it: all in making the lock.
    return std::unexpected(io_note(IoOperation::Create, error.path, error.error));
}

std::expected<FileLock, InstallNote> acquire_file_lock(const WriteContext& context, const fs::path& target) {
    return acquire_file_lock(context.lock_dir, target, context.clock);
}

std::expected<void, InstallNote> replace_file_atomically(const fs::path& target, std::string_view content,
                                                         const BeforeRename& before_rename) {
    if (const fs::path parent = target.parent_path(); !parent.empty()) {
        if (auto made = platform::create_folders(parent, 0777); !made)
            return std::unexpected(io_note(IoOperation::Create, parent, std::move(made.error().text)));
    }
    // The file a link leads to is the one replaced; the link stays.
    fs::path resolved = target;
    std::error_code ec;
    if (fs::exists(target, ec)) {
        fs::path canonical = fs::canonical(target, ec);
        if (!ec) resolved = std::move(canonical);
    }
    if (marked_read_only(resolved))
        return std::unexpected(
            io_note(IoOperation::Write, target, "changing permissions is not supported on this platform"));

    platform::AtomicWriteOptions options;
    options.temp_suffix = HARNESS_TEMP_SUFFIX;
    options.before_rename = before_rename;
    // The harness reads its file as its own user, also after a run as root.
    options.owner = platform::file_owner(resolved);
    // Every caller holds the target's lock: a temporary of ours that is old
    // enough was left by a run that was killed before its rename.
    options = platform::removing_stale_temporaries(std::move(options));
    if (auto written = platform::write_file_atomically(resolved, content, options); !written)
        return std::unexpected(io_note(IoOperation::Write, target, std::move(written.error().text)));
    return {};
}

std::expected<std::optional<std::string>, InstallNote> read_text_file(const fs::path& path) {
    auto bytes = platform::read_regular_file(path, platform::MAX_TEXT_FILE_BYTES);
    if (!bytes) {
        using Kind = platform::RegularFileError::Kind;
        const auto& error = bytes.error();
        if (error.missing()) return std::optional<std::string>();
        if (error.kind == Kind::system) return std::unexpected(io_note(IoOperation::Read, path, error.error));
        return std::unexpected(io_note(IoOperation::Read, path,
                                       error.kind == Kind::not_regular
                                           ? std::string("not a regular file")
                                           : "larger than " + std::to_string(error.limit >> 20) + " MiB"));
    }
    if (!platform::is_valid_utf8(*bytes))
        return std::unexpected(io_note(IoOperation::Read, path, "stream did not contain valid UTF-8"));
    return std::optional<std::string>(std::move(*bytes));
}

StepResult write_file_locked(const WriteContext& context, const fs::path& target, std::string_view text) {
    if (auto outside = outside_project(context, target)) return StepResult::refused(std::move(*outside));
    auto lock = acquire_file_lock(context, target);
    if (!lock) return StepResult::failed(std::move(lock.error()));
    auto old = read_text_file(target);
    if (!old) return StepResult::failed(std::move(old.error()));
    const InstallStatus status = !*old           ? InstallStatus::Created
                                 : **old == text ? InstallStatus::Unchanged
                                                 : InstallStatus::Updated;
    if (status != InstallStatus::Unchanged && !context.dry_run) {
        if (auto written = replace_file_atomically(target, text); !written)
            return StepResult::failed(std::move(written.error()));
    }
    return StepResult::done(status);
}

StepResult remove_target(const WriteContext& context, const fs::path& path) {
    if (auto outside = outside_project(context, path)) return StepResult::refused(std::move(*outside));
    std::error_code ec;
    if (!fs::exists(fs::status(path, ec))) return StepResult::done(InstallStatus::Absent);
    if (context.dry_run) return StepResult::done(InstallStatus::Removed);
    if (const auto failed = delete_file(path)) return StepResult::failed(io_note(IoOperation::Remove, path, failed));
    if (const fs::path parent = path.parent_path(); !parent.empty()) (void)remove_empty_folder(parent);
    return StepResult::done(InstallStatus::Removed);
}

std::expected<void, InstallNote> remove_file_noted(const fs::path& path) {
    if (const auto failed = delete_file(path)) return std::unexpected(io_note(IoOperation::Remove, path, failed));
    return {};
}

std::error_code remove_empty_folders(const fs::path& first, const fs::path& second) {
    (void)remove_empty_folder(first);
    return remove_empty_folder(second);
}

std::optional<InstallNote> outside_project(const WriteContext& context, const fs::path& target) {
    if (!context.project_dir) return std::nullopt;
    std::error_code ec;
    fs::path project = fs::canonical(*context.project_dir, ec);
    if (ec) project = fs::absolute(*context.project_dir, ec);
    const auto location = resolved_location(target);
    if (location && relative_under(*location, project)) return std::nullopt;
    return InstallNote{InstallNote::OutsideProject{target}};
}

std::string display_path(const HarnessContext& context, const fs::path& path) {
    // Below the root every absolute path lies: a current folder that is the
    // root says nothing, so the path is shown from the home or whole.
    const bool current_is_root = components_of(context.current_dir.relative_path()).empty();
    if (!current_is_root && !same_components(context.current_dir, context.home)) {
        if (auto rest = relative_under(path, context.current_dir)) return platform::to_valid_utf8(rest->native());
    }
    if (auto rest = relative_under(path, context.home)) return "~/" + platform::to_valid_utf8(rest->native());
    return platform::to_valid_utf8(path.native());
}

}  // namespace corvu
