#pragma once

// A pseudo-terminal pair for the terminal tests: the code under test gets the
// follower side, the test reads what it wrote from the leader side.

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace tessarin::term::testing {

struct Pty {
    int leader = -1;
    int follower = -1;

    Pty() {
        if (::openpty(&leader, &follower, nullptr, nullptr, nullptr) != 0) leader = follower = -1;
    }
    ~Pty() {
        if (leader >= 0) ::close(leader);
        if (follower >= 0) ::close(follower);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return leader >= 0; }

    void resize(unsigned short columns, unsigned short rows) const {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = rows;
        ::ioctl(leader, TIOCSWINSZ, &size);
    }

    /// What the follower side was sent, up to and without `mark`, which the
    /// caller writes after the bytes it wants to see. Gives up after 5 s.
    std::string read_until(const std::string& mark) const {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.find(mark) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{leader, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(leader, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        const auto at = got.find(mark);
        return at == std::string::npos ? "(no mark) " + got : got.substr(0, at);
    }
};

}  // namespace tessarin::term::testing
