#pragma once

#include <chrono>
#include <expected>
#include <filesystem>

#include "platform/atomic_write.hpp"
#include "platform/env.hpp"
#include "platform/file_lock.hpp"
#include "src/base/error.hpp"

namespace tessarin::config {

/// Who may read a file the client writes in its own folders. Whatever the
/// umask or an old file's bits, none is ever writable by group or others.
enum class FileAccess {
    /// config.toml: readable as the umask allows.
    readable,
    /// Credentials, the history and saved answers: 0600, in folders made 0700.
    owner_only,
};

/// `write_file_atomically` options for a file of the client's own.
platform::AtomicWriteOptions own_file_options(FileAccess access);

/// `options` for `write_file_atomically` of a file whose `lock_file` the caller
/// holds: leftover temporary siblings of earlier writes are removed first.
platform::AtomicWriteOptions locked_write_options(platform::AtomicWriteOptions options);

/// The guard of one protected file's lock; dropping it releases the lock.
using FileLock = platform::FileLock;

/// Takes the exclusive lock of `target` in the `locks` folder of the
/// configuration directory (made when missing, see `make_config_dir`), waiting
/// up to 5 s while another process holds it.
/// Blocks the calling thread.
std::expected<FileLock, CliError> lock_file(const std::filesystem::path& target,
                                            const platform::FileLockOptions& options = {},
                                            const platform::Environment& env = platform::environment());

}  // namespace tessarin::config
