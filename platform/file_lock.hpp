#pragma once
// The inter-process lock of one file: an exclusive lock on an empty lock file
// that stands for it, in a folder of lock files shared by every program that
// edits the same files (the client and its harness library).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/clock.hpp"

namespace tessarin::platform {

struct FileLockOptions {
    /// Pause between two tries while another holder has the lock.
    std::chrono::milliseconds retry_interval{20};
    /// How long to keep trying before giving up with `Locked`.
    std::chrono::milliseconds give_up_after{5000};
    /// The monotonic clock and sleeper of the waits; the real one when unset.
    Clock* clock = nullptr;
};

struct FileLockError {
    enum class Kind {
        CreateFolder,  // the lock folder could not be created; `path` is the folder
        OpenLockFile,  // the lock file could not be opened or created; `path` is the lock file
        LockCall,      // locking failed other than by another holder; `path` is the lock file
        Locked,        // another holder kept it past the give-up time; `path` is the protected file as given
    };
    Kind kind;
    std::filesystem::path path;
    std::error_code error;  // the system's error; empty for `Locked`
};

/// A held lock. Dropping it unlocks and closes the lock file, which stays in
/// its folder (empty) for the next holder.
class FileLock {
public:
    FileLock(int fd, std::filesystem::path lock_file) : fd_(fd), lock_file_(std::move(lock_file)) {}
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    const std::filesystem::path& lock_file() const { return lock_file_; }

private:
    void release();
    int fd_ = -1;
    std::filesystem::path lock_file_;
};

/// Takes the lock of `target` in `lock_folder` (created, 0700, with missing
/// parents, when needed). Tries at once, then every `retry_interval` until
/// `give_up_after` has passed. Blocks the calling thread meanwhile. Each call
/// opens its own handle, so a second lock of the same file waits for the
/// first also within one process.
std::expected<FileLock, FileLockError> acquire_file_lock(const std::filesystem::path& lock_folder,
                                                         const std::filesystem::path& target,
                                                         const FileLockOptions& options = {});

/// The name of the lock file of `target`: its file name, ".", 16 hex digits of
/// the hash of its stable path, ".lock". The stable path is the canonical
/// parent folder joined with the file name (the link's destination for a
/// symbolic link), so the name is the same before and after the file exists.
std::string lock_file_name(const std::filesystem::path& target);

/// The stable form of `target` that names its lock.
std::filesystem::path stable_lock_path(const std::filesystem::path& target);

/// The hash of a path for lock names: SipHash-1-3 with a zero key over the
/// bytes of each component followed by a running length count.
std::uint64_t lock_path_hash(std::string_view path);

/// SipHash-1-3 of `data` with the key (`k0`, `k1`).
std::uint64_t siphash13(std::string_view data, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace tessarin::platform
