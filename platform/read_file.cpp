#include "platform/read_file.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarin::platform {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Reads what is left of `fd` up to `most` bytes into `text`, then closes it.
std::expected<std::string, std::error_code> read_open_file(int fd, std::string text, std::size_t most) {
    char buf[65536];
    while (text.size() < most) {
        const auto n = ::read(fd, buf, std::min(sizeof buf, most - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::error_code error(errno, std::generic_category());
            ::close(fd);
            return std::unexpected(error);
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path, std::size_t most) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    std::string text;
    // A regular file's size is known: one allocation instead of doubling up to it.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        text.reserve(std::min(most, static_cast<std::size_t>(info.st_size)));
    return read_open_file(fd, std::move(text), most);
}

std::expected<std::string, RegularFileError> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    using Kind = RegularFileError::Kind;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(RegularFileError{Kind::system, last_error(), limit});
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const std::error_code error = last_error();
        ::close(fd);
        return std::unexpected(RegularFileError{Kind::system, error, limit});
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // A folder is told as the system tells it, which says more.
        if (S_ISDIR(info.st_mode))
            return std::unexpected(
                RegularFileError{Kind::system, std::make_error_code(std::errc::is_a_directory), limit});
        return std::unexpected(RegularFileError{Kind::not_regular, {}, limit});
    }
    // A regular file never blocks; clearing the flag keeps reads plain.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const std::size_t most = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    std::string text;
    // The size as it stands, at most the cap: one allocation instead of
    // doubling up to it.
    text.reserve(std::min(most, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0))));
    auto read = read_open_file(fd, std::move(text), most);
    if (!read) return std::unexpected(RegularFileError{Kind::system, read.error(), limit});
    if (read->size() > limit) return std::unexpected(RegularFileError{Kind::too_large, {}, limit});
    return std::move(*read);
}

}  // namespace tessarin::platform
