#pragma once
// What a run removes, or ends, when SIGINT, SIGTERM or SIGHUP ends the process before
// the run could clean up itself: files it half made, a folder of its own, the
// process group of a child it started.

#include <filesystem>

#include <sys/types.h>

namespace tessarin::platform {

/// While one lives, SIGINT, SIGTERM and SIGHUP first remove (or end) what it names,
/// then take their course as before: the handler that was there, or the
/// default action, which ends the process. The handler does only what a
/// signal handler may (unlink, rmdir, kill). A few are held at once; past
/// that, or for a path too long, nothing is registered: the thing is then
/// left, as a crash would leave it.
class CleanupOnSignal {
public:
    /// The file at `path`; a link there is removed, never what it points to.
    static CleanupOnSignal file(const std::filesystem::path& path);
    /// The folder at `path` and the entries directly in it (a flat folder),
    /// read through `fd`, a descriptor open on it that the caller keeps open.
    static CleanupOnSignal folder(const std::filesystem::path& path, int fd);
    /// The process group `group`, killed (SIGKILL).
    static CleanupOnSignal process_group(pid_t group);

    CleanupOnSignal() = default;
    CleanupOnSignal(CleanupOnSignal&& other) noexcept;
    CleanupOnSignal& operator=(CleanupOnSignal&& other) noexcept;
    CleanupOnSignal(const CleanupOnSignal&) = delete;
    CleanupOnSignal& operator=(const CleanupOnSignal&) = delete;
    /// Forgets it: the signals no longer touch it.
    ~CleanupOnSignal();

private:
    explicit CleanupOnSignal(int slot) : slot_(slot) {}
    int slot_ = -1;
};

}  // namespace tessarin::platform
