#pragma once
// The entries of one folder as the system lists them, and removing one of
// them, without opening any file or following any link.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tessarin::platform {

/// One entry of a folder, with what `lstat` tells of it: never the target of a
/// link, never a file's content.
struct FolderEntry {
    std::string name;
    std::filesystem::path path;
    /// The last-write time.
    std::filesystem::file_time_type modified{};
    std::uint64_t size = 0;
    /// The type and permission bits (`st_mode`): a link is a link here.
    std::uint32_t mode = 0;
    /// How many names the file has.
    std::uint64_t links = 0;
    /// The owner's user id.
    std::uint32_t owner = 0;
};

/// The entries of `folder` in the order the system lists them, "." and ".."
/// left out; an entry whose status cannot be read is skipped. A folder that
/// cannot be opened gives an empty list.
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder);

/// Removes the name `path` with `unlink`: a file or a link, never a folder
/// (which fails, as does a name that is gone).
std::error_code unlink_entry(const std::filesystem::path& path);

/// Takes from the open file or folder `fd` every permission bit beyond `mode`,
/// when it belongs to this process's user (another's is left as it is).
void narrow_own_mode(int fd, unsigned mode);

/// Adds `bytes` at the end of the regular file `path` (made with `mode` less
/// the umask when missing, narrowed to `mode` when it is the user's own and
/// open to more; never truncated) with one `write` on an `O_APPEND`
/// descriptor, so that writers in other processes never split it. When
/// `own_line` is set and the file neither is empty nor ends in a line feed, a
/// line feed goes first in the same write, so the bytes start a line of
/// their own. The bytes go whole or not at all: when a write fails part way
/// (a full disk), the file is cut back to where the append began. Anything
/// but a regular file in its place is refused without waiting on it.
std::error_code append_to_file(const std::filesystem::path& path, std::string_view bytes, bool own_line,
                               unsigned mode = 0666);

}  // namespace tessarin::platform
