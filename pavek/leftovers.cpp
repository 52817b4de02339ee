/*
 * Finds and deletes what interrupted updates left on disk, and supplies the name prefixes and the
 * lock this relies on. Both public removers go through remove_stale, which walks one folder
 * without descending, picks entries by name and hands each to remove_if_unheld for the checks on
 * type, owner and lock. Failures are not reported: an entry that cannot be examined, opened or
 * locked simply stays.
 */
#include "pavek/leftovers.hpp"

#include <cstdlib>
#include <initializer_list>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace pavek {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRandomLength = 6;

bool random_part(std::string_view text) {
    if (text.size() != kRandomLength) return false;
    for (const char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// With the prefix ".app-new-", the name ".app-new-a1B2c3" matches, while ".app-new-a1B2c3d" (seven
// characters) and ".app-new-a1_2c3" do not.
bool named_like(std::string_view name, std::initializer_list<std::string_view> prefixes) {
    for (const auto prefix : prefixes) {
        if (name.starts_with(prefix) && random_part(name.substr(prefix.size()))) return true;
    }
    return false;
}

/// Removes `path` when it is a folder (or, `folder` false, a regular file) of
/// this user that nobody holds; anything else stays.
void remove_if_unheld(const fs::path& path, bool folder) {
    // lstat looks at a link itself, not at what it points to, so a link fails the type test below.
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0 || seen.st_uid != ::geteuid()) return;
    if (folder ? !S_ISDIR(seen.st_mode) : !S_ISREG(seen.st_mode)) return;
    // O_NOFOLLOW refuses a link put there since the lstat, and O_NONBLOCK keeps the open from
    // waiting should the path have become a pipe.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (folder ? O_DIRECTORY : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return;
    struct stat opened {};
    // Still the entry that was looked at, and free: no running update has it.
    if (::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino &&
        hold_while_open(fd)) {
        // The lock is kept until the close below, so the entry counts as held during its removal.
        std::error_code ignored;
        if (folder)
            fs::remove_all(path, ignored);
        else
            ::unlink(path.c_str());
    }
    ::close(fd);
}

void remove_stale(const fs::path& folder, std::initializer_list<std::string_view> prefixes, bool folders) {
    std::error_code ec;
    // A folder that cannot be opened, or an error while stepping on, ends the walk quietly.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (named_like(it->path().filename().native(), prefixes)) remove_if_unheld(it->path(), folders);
    }
}

}  // namespace

fs::path temp_root() {
    const char* base = std::getenv("TMPDIR");
    // Trailing slashes are dropped, but the root survives: "/var/tmp//" becomes "/var/tmp" and "/"
    // stays "/".
    std::string root = (base != nullptr && *base != '\0') ? base : "/tmp";
    while (root.size() > 1 && root.ends_with('/')) root.pop_back();
    return root;
}

std::string space_trial_prefix(std::string_view binary_name) { return fmt::format(".{}-space-", binary_name); }

std::string new_copy_prefix(std::string_view executable_file_name) {
    return fmt::format(".{}-new-", executable_file_name);
}

// The lock belongs to the open file description and goes with its last descriptor, even when the
// process is killed. LOCK_NB makes a held lock fail at once instead of waiting.
bool hold_while_open(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

void remove_stale_update_folders(const fs::path& temp_root) { remove_stale(temp_root, {UPDATE_FOLDER_PREFIX}, true); }

void remove_stale_trial_files(const fs::path& install_folder, std::string_view binary_name,
                              std::string_view executable_file_name) {
    const std::string space = space_trial_prefix(binary_name);
    const std::string copy = new_copy_prefix(executable_file_name);
    remove_stale(install_folder, {space, copy}, false);
}

}  // namespace pavek
