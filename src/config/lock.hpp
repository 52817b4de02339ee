#pragma once

#include <chrono>
#include <expected>
#include <filesystem>

#include "platform/atomic_write.hpp"
#include "platform/env.hpp"
#include "platform/file_lock.hpp"
#include "src/base/error.hpp"

namespace tessarin::config {

/// How long a temporary sibling of a locked file stands untouched before a
/// writer that holds the lock takes it for the leftover of a write killed
/// before its rename, and removes it.
inline constexpr std::chrono::minutes STALE_TEMPORARY_AGE{1};

/// `options` for `write_file_atomically` of a file whose `lock_file` the caller
/// holds: leftover temporary siblings older than `STALE_TEMPORARY_AGE` at
/// `now` are removed first.
platform::AtomicWriteOptions locked_write_options(
    platform::AtomicWriteOptions options = {},
    std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

/// The guard of one protected file's lock; dropping it releases the lock.
using FileLock = platform::FileLock;

/// Takes the exclusive lock of `target` in the `locks` folder of the
/// configuration directory, waiting up to 5 s while another process holds it.
/// Blocks the calling thread.
std::expected<FileLock, CliError> lock_file(const std::filesystem::path& target,
                                            const platform::FileLockOptions& options = {},
                                            const platform::Environment& env = platform::environment());

}  // namespace tessarin::config
