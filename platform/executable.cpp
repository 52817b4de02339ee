#include "platform/executable.hpp"

#include <string>

#include <unistd.h>

namespace tessarin::platform {

std::optional<std::filesystem::path> running_executable() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        // A full buffer may have cut the path short: try again with more room.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace tessarin::platform
