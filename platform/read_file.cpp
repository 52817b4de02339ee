#include "platform/read_file.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarin::platform {

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path, std::size_t most) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    std::string text;
    // A regular file's size is known: one allocation instead of doubling up to it.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        text.reserve(std::min(most, static_cast<std::size_t>(info.st_size)));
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

}  // namespace tessarin::platform
