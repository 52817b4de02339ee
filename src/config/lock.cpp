#include "src/config/lock.hpp"

#include "src/config/dirs.hpp"

namespace tessarin::config {

platform::AtomicWriteOptions locked_write_options(platform::AtomicWriteOptions options,
                                                  std::filesystem::file_time_type now) {
    options.remove_temporaries_before = now - STALE_TEMPORARY_AGE;
    return options;
}

std::expected<FileLock, CliError> lock_file(const std::filesystem::path& target,
                                            const platform::FileLockOptions& options,
                                            const platform::Environment& env) {
    auto dir = config_dir(env);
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
        case Kind::Locked:
            break;
    }
    return std::unexpected(CliError::internal(Text::message("errors-file-locked").arg("path", target.string())));
}

}  // namespace tessarin::config
