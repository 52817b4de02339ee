/*
 * Sets the permissions for the client's own files and takes the lock that guards one of them. A
 * writer calls `lock_file` first and keeps the guard while it writes with `locked_write_options`,
 * because clearing leftover temporaries relies on no other holder being at work.
 */
#include "src/config/lock.hpp"

#include "src/config/dirs.hpp"

namespace tessarin::config {

platform::AtomicWriteOptions own_file_options(FileAccess access) {
    platform::AtomicWriteOptions options;
    options.folder_mode = 0700;
    // 022 withholds the write bits of group and others; 077 below withholds their read and execute
    // bits too.
    options.withheld_mode = 022;
    if (access == FileAccess::owner_only) {
        options.mode = 0600;
        options.withheld_mode = 077;
    }
    return options;
}

platform::AtomicWriteOptions locked_write_options(platform::AtomicWriteOptions options) {
    return platform::removing_stale_temporaries(std::move(options));
}

std::expected<FileLock, CliError> lock_file(const std::filesystem::path& target,
                                            const platform::FileLockOptions& options,
                                            const platform::Environment& env) {
    auto dir = make_config_dir(env);
    if (!dir) return std::unexpected(std::move(dir.error()));
    auto lock = platform::acquire_file_lock(*dir / "locks", target, options);
    if (lock) return std::move(*lock);
    const auto& error = lock.error();
    using Kind = platform::FileLockError::Kind;
    switch (error.kind) {
        case Kind::CreateFolder:
            return std::unexpected(CliError::io(IoAction::Write, error.path.string(), error.error));
        case Kind::OpenLockFile:
        case Kind::LockCall:
            return std::unexpected(CliError::io(IoAction::Create, error.path.string(), error.error));
        // Only a lock still held leaves the switch; its message names `target`, where the cases
        // above report `error.path`.
        case Kind::Locked:
            break;
    }
    return std::unexpected(CliError::internal(Text::message("errors-file-locked").arg("path", target.string())));
}

}  // namespace tessarin::config
