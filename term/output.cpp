/*
 * Sends bytes to a descriptor until none are left or an error ends the loop, under one lock.
 */
#include "term/output.hpp"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace tessarin::term {

std::expected<void, Error> Output::write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n >= 0) {
            // After a short write the rest goes round again: 4 of 10 bytes sent leave 6.
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{fd_, POLLOUT, 0};
            // Waits without a time limit.
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return std::unexpected(last_error("write"));
    }
    return {};
}

}  // namespace tessarin::term
