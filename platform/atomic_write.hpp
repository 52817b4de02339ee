#pragma once
// Whole-file replacement that a reader never sees half done: the new content
// goes to a temporary sibling, reaches the disk, and is renamed over the target.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace tessarin::platform {

/// An I/O failure: the system's error and the text to show for it. For a
/// failure on a temporary file the text ends with ` at path "<path>"`.
struct IoError {
    std::error_code code;
    std::string text;
};

/// What `create_temp_file` is asked for: `prefix`, `random_len` characters
/// from [A-Za-z0-9], then `suffix`.
struct TempFileSpec {
    std::string prefix;
    std::string suffix;
    std::size_t random_len = 6;
    bool append = false;
};

/// A new file made by `create_temp_file` (mode 0600, open for reading and
/// writing). It is deleted when dropped, unless `release` was called.
class TempFile {
public:
    TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    /// Closes the file and keeps it (it was renamed away, or is wanted).
    void release();

private:
    void drop();
    int fd_ = -1;
    std::filesystem::path path_;
};

/// Creates a new, uniquely named file in `folder` (relative to the current
/// folder when relative). Up to 65,536 names are tried (one when
/// `random_len` is 0).
std::expected<TempFile, IoError> create_temp_file(const TempFileSpec& spec, const std::filesystem::path& folder);

/// The owner and group of a file.
struct FileOwner {
    uid_t user = 0;
    gid_t group = 0;
};

/// The owner and group of the file at `path` (links followed); none when it
/// cannot be queried.
std::optional<FileOwner> file_owner(const std::filesystem::path& path);

struct AtomicWriteOptions {
    /// Permission bits of the written file. Unset: an existing target keeps its
    /// bits, a new file gets 0666 less the umask. The content is never readable
    /// by anyone else before these bits are set: the temporary file starts 0600.
    std::optional<unsigned> mode;
    /// Permission bits the written file never gets, whatever `mode`, the old
    /// file or the umask would give (022: never writable by group or others).
    unsigned withheld_mode = 0;
    /// The owner and group the written file gets, as far as the system lets
    /// this process give them: the superuser gives any, another user only a
    /// group of theirs. Unset: the writer's own.
    std::optional<FileOwner> owner;
    /// Permission bits (less the umask) of folders that have to be created.
    unsigned folder_mode = 0777;
    /// The content and then the rename reach the disk before the write returns
    /// (the file and its folder are synced). A record whose loss in a crash
    /// costs nothing but its redoing goes without: the rename still shows
    /// other processes the old content or the new one, whole.
    bool durable = true;
    /// Runs once the temporary file is complete and on the disk, just before the
    /// rename (tests use it to stand for a crash or a failure at that point). An
    /// error it gives fails the write as a failed rename would.
    std::function<std::error_code(const std::filesystem::path& temporary)> before_rename;
    /// The end of the temporary file's name, after the random characters; also
    /// what the removal of leftover temporaries looks for.
    std::string temp_suffix = ".tmp";
    /// Temporary siblings that earlier writes of the same file left behind (a
    /// process killed between its write and its rename) and that were last
    /// modified before this time are removed first: plain files of one name,
    /// of our name pattern and owned by our user. Only for a caller that holds
    /// the file's lock: then no write of it is in progress, and such a sibling
    /// has no owner left.
    std::optional<std::filesystem::file_time_type> remove_temporaries_before;
};

/// How long a temporary sibling of a locked file stands untouched before a
/// writer that holds the lock takes it for the leftover of a write killed
/// before its rename, and removes it.
inline constexpr std::chrono::minutes STALE_TEMPORARY_AGE{1};

/// `options` for a writer that holds the file's lock: leftover temporary
/// siblings (of `options.temp_suffix`) older than `STALE_TEMPORARY_AGE` at
/// `now` are removed first.
AtomicWriteOptions removing_stale_temporaries(
    AtomicWriteOptions options, std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

/// Replaces `target` with `content` in one rename. A symbolic link at the
/// target stays a link and the file it points to is replaced; what is not a
/// regular file (a device, a FIFO, a socket) is never replaced. Missing folders
/// are created. On failure the target is as it was and the temporary file is
/// gone. Takes no lock: callers that need one hold `acquire_file_lock`.
std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target, std::string_view content,
                                                   const AtomicWriteOptions& options = {});

/// Creates `folder` with every missing parent, each with `mode` less the umask.
std::expected<void, IoError> create_folders(const std::filesystem::path& folder, unsigned mode);

/// Creates `folder` and the missing folders between it and `base`, each with
/// `mode` less the umask. A `folder` that is there already and is the user's
/// own is narrowed to `mode` (not through a link; the folders between keep
/// their bits). `base` is never made: when it is not a folder already
/// the error is `no_such_file_or_directory`, and nothing is created. A `folder`
/// that does not lie under `base` (compared part by part) is `invalid_argument`.
std::expected<void, IoError> create_folders_below(const std::filesystem::path& base,
                                                  const std::filesystem::path& folder, unsigned mode);

}  // namespace tessarin::platform
