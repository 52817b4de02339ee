#pragma once
// A listener on 127.0.0.1 that keeps what every connection sends and answers
// nothing, or the same reply to every head: a stand-in proxy that shows
// whether a request went through it, or one that refuses every tunnel.

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

class RecordingListener {
public:
    /// `reply`, when not empty, is written to each connection once its head has come.
    explicit RecordingListener(std::string reply = {}) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe2(stop_, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RecordingListener() {
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
        ::close(fd_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    RecordingListener(const RecordingListener&) = delete;
    RecordingListener& operator=(const RecordingListener&) = delete;

    /// "http://127.0.0.1:PORT".
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    /// Everything received so far, connections one after the other.
    std::string received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    int connections() const {
        std::lock_guard lock(mutex_);
        return connections_;
    }

private:
    void serve() {
        while (true) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents != 0) return;
            const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) continue;
            {
                std::lock_guard lock(mutex_);
                ++connections_;
            }
            read_head(peer);
            if (!reply_.empty()) (void)!::write(peer, reply_.data(), reply_.size());
            ::close(peer);
        }
    }

    // Up to the end of the request's head, the peer's close, or two seconds
    // of silence; then the connection is closed unanswered.
    void read_head(int peer) {
        std::string got;
        while (got.find("\r\n\r\n") == std::string::npos) {
            pollfd fds[2] = {{peer, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, 2000) <= 0 || fds[1].revents != 0) break;
            char buffer[4096];
            const ssize_t n = ::read(peer, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        std::lock_guard lock(mutex_);
        received_ += got;
    }

    std::string reply_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::string received_;
    int connections_ = 0;
    std::thread thread_;
};

}  // namespace test_support
