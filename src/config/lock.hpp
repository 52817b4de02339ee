#pragma once

#include <expected>
#include <filesystem>

#include "platform/env.hpp"
#include "platform/file_lock.hpp"
#include "src/error.hpp"

namespace tessarin::config {

/// The guard of one protected file's lock; dropping it releases the lock.
using FileLock = platform::FileLock;

/// Takes the exclusive lock of `target` in the `locks` folder of the
/// configuration directory, waiting up to 5 s while another process holds it.
/// Blocks the calling thread.
std::expected<FileLock, CliError> lock_file(const std::filesystem::path& target,
                                            const platform::FileLockOptions& options = {},
                                            const platform::Environment& env = platform::environment());

}  // namespace tessarin::config
