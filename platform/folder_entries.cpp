#include "platform/folder_entries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

namespace tessarin::platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::filesystem::file_time_type file_time(const struct timespec& ts) {
    const auto since_epoch = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    const auto system = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
    return std::filesystem::file_time_type::clock::from_sys(system);
}

}  // namespace

std::vector<FolderEntry> list_folder(const std::filesystem::path& folder) {
    std::vector<FolderEntry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return entries;
    const int fd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back(FolderEntry{std::string(name), folder / std::string(name), file_time(st.st_mtim),
                                      static_cast<std::uint64_t>(st.st_size), static_cast<std::uint32_t>(st.st_mode),
                                      static_cast<std::uint64_t>(st.st_nlink), static_cast<std::uint32_t>(st.st_uid)});
    }
    ::closedir(dir);
    return entries;
}

std::error_code unlink_entry(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return last_error();
    return {};
}

void narrow_own_mode(int fd, unsigned mode) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return;
    const auto bits = static_cast<mode_t>(st.st_mode & 07777);
    const auto narrowed = static_cast<mode_t>(bits & mode);
    if (narrowed != bits) (void)::fchmod(fd, narrowed);
}

std::error_code append_to_file(const std::filesystem::path& path, std::string_view bytes, bool own_line,
                               unsigned mode) {
    // O_NONBLOCK: a FIFO in the file's place must not hold the caller.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                          static_cast<mode_t>(mode));
    if (fd < 0) return last_error();
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        const std::error_code error = stated ? std::make_error_code(std::errc::invalid_argument) : last_error();
        ::close(fd);
        return error;
    }
    // Earlier writers may have left it readable by others.
    narrow_own_mode(fd, mode);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string buffer;
    char last = '\n';
    if (own_line && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        buffer.push_back('\n');
    buffer.append(bytes);
    std::error_code error;
    std::size_t done = 0;
    // Where this append began, known after its first write: O_APPEND places
    // each write at the end as it then stands.
    off_t start = -1;
    // One write carries it all; a short write is finished, and when the rest
    // cannot follow (a full disk) the part that went is cut off again, so the
    // file never ends in a torn line.
    while (done < buffer.size()) {
        const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = last_error();
            break;
        }
        if (n == 0) {
            error = std::make_error_code(std::errc::no_space_on_device);
            break;
        }
        if (start < 0) {
            const off_t end = ::lseek(fd, 0, SEEK_CUR);
            start = end < 0 ? st.st_size : end - n;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error && start >= 0) (void)::ftruncate(fd, start);
    if (::close(fd) != 0 && !error && errno != EINTR) error = last_error();
    return error;
}

}  // namespace tessarin::platform
