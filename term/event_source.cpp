/*
 * Turns terminal input and SIGWINCH into one stream of events, which `next` hands out one at a
 * time. `next` loops: it returns an event that is already decided, otherwise it polls the input
 * and the resize pipe, then lets `read_input` feed the decoder or `take_resize` queue the new
 * size. The signal handler shares only `resize_target` with the source and does no more than write
 * a byte there. The pipe and the handler are in place before a source is constructed, and its
 * destructor undoes them.
 */
#include "term/event_source.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "term/terminal.hpp"

namespace tessarin::term {
namespace {

class RealWaiter final : public Waiter {
public:
    int wait(std::span<pollfd> fds, std::chrono::milliseconds timeout) override {
        return ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    }
};

/// The write end of the pipe that SIGWINCH pokes, -1 while no source listens.
std::atomic<int> resize_target{-1};
struct sigaction previous_winch {};

void on_winch(int) {
    // A signal can land between a failed call and the check of its `errno`, so the handler must
    // leave the value as it found it.
    const int saved_errno = errno;
    const int fd = resize_target.load();
    if (fd >= 0) {
        const char byte = 1;
        (void)!::write(fd, &byte, 1);  // a full pipe already holds a resize
    }
    errno = saved_errno;
}

/// Most bytes one call takes from the terminal before it decodes them.
constexpr std::size_t kReadLimit = 1 << 16;

}  // namespace

Waiter& real_waiter() {
    static RealWaiter waiter;
    return waiter;
}

std::expected<std::unique_ptr<EventSource>, Error> EventSource::open() {
    std::array<char, PATH_MAX> name{};
    int fd = -1;
    if (::ttyname_r(STDIN_FILENO, name.data(), name.size()) == 0) {
        fd = ::open(name.data(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    // Reached when stdin is no terminal, for example a pipe, or when its terminal can't be opened
    // by name.
    if (fd < 0) fd = ::open("/dev/tty", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error("open terminal"));
    return create({.input_fd = fd, .size_fd = fd});
}

// Owns `input_fd` from the first line: every failure path closes it, so the caller must not.
std::expected<std::unique_ptr<EventSource>, Error> EventSource::create(Options options) {
    const int flags = ::fcntl(options.input_fd, F_GETFL);
    if (flags < 0 || ::fcntl(options.input_fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        // Taken before `close`, which may overwrite `errno`.
        const Error error = last_error("open terminal");
        ::close(options.input_fd);
        return std::unexpected(error);
    }
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        const Error error = last_error("resize pipe");
        ::close(options.input_fd);
        return std::unexpected(error);
    }
    int expected = -1;
    // Succeeds only while the slot holds -1. Claiming it before `sigaction` keeps a second source
    // from overwriting `previous_winch` with `on_winch` itself.
    if (!resize_target.compare_exchange_strong(expected, pipe_fds[1])) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        ::close(options.input_fd);
        return std::unexpected(Error{"resize signal", std::make_error_code(std::errc::device_or_resource_busy)});
    }
    struct sigaction action {};
    action.sa_handler = on_winch;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGWINCH, &action, &previous_winch) != 0) {
        const Error error = last_error("resize signal");
        resize_target.store(-1);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        ::close(options.input_fd);
        return std::unexpected(error);
    }
    return std::unique_ptr<EventSource>(new EventSource(options, pipe_fds[0], pipe_fds[1]));
}

EventSource::EventSource(Options options, int resize_read, int resize_write)
    : options_(options), resize_read_(resize_read), resize_write_(resize_write) {
    if (options_.size_fd < 0) options_.size_fd = options_.input_fd;
}

EventSource::~EventSource() {
    ::sigaction(SIGWINCH, &previous_winch, nullptr);
    // Freed only after the old handler is back, or another source could claim the slot and have
    // its handler replaced by that restore. It is cleared before the pipe closes, so the handler
    // finds -1 and not a stale descriptor.
    resize_target.store(-1);
    ::close(resize_read_);
    ::close(resize_write_);
    ::close(options_.input_fd);
}

std::optional<Event> EventSource::ready() {
    if (auto event = decoder_.next(options_.clock->now())) return event;
    for (auto* queue : {&finished_, &resizes_}) {
        if (queue->empty()) continue;
        Event event = std::move(queue->front());
        queue->pop_front();
        return event;
    }
    return std::nullopt;
}

std::expected<std::optional<Event>, Error> EventSource::next(std::chrono::milliseconds timeout) {
    platform::Clock& clock = *options_.clock;
    // Fixed once, so interrupted waits and partial sequences don't extend the timeout.
    const auto deadline = clock.now() + timeout;
    while (true) {
        if (auto event = ready()) return event;
        // Checked after `ready`, so everything queued at the end of input comes out before the
        // error.
        if (ended_) return std::unexpected(Error{"read", std::make_error_code(std::errc::io_error)});
        const auto now = clock.now();
        auto wake = deadline;
        // With a timeout of 100 ms and a lone ESC just read, the wait is about 30 ms; the poll
        // then returns 0, the loop goes round and `ready` yields Esc.
        if (const auto held = decoder_.deadline(); held && *held < wake) wake = *held;
        // Rounded up: 0.4 ms cut to 0 would make the loop spin until the time had passed.
        const auto wait =
            wake > now ? std::chrono::ceil<std::chrono::milliseconds>(wake - now) : std::chrono::milliseconds(0);
        std::array<pollfd, 2> fds{{{options_.input_fd, POLLIN, 0}, {resize_read_, POLLIN, 0}}};
        const int r = options_.waiter->wait(fds, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error("wait"));
        }
        if (fds[1].revents & POLLIN) {
            if (auto taken = take_resize(); !taken) return std::unexpected(taken.error());
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (auto read = read_input(); !read) return std::unexpected(read.error());
        } else if (fds[0].revents & POLLNVAL) {
            return std::unexpected(Error{"wait", std::make_error_code(std::errc::bad_file_descriptor)});
        }
        // The last `ready` catches held bytes whose wait ran out together with the timeout.
        if (r == 0 && clock.now() >= deadline) return ready();
    }
}

std::expected<void, Error> EventSource::read_input() {
    std::array<char, 4096> buffer;
    std::size_t total = 0;
    // Input beyond the limit stays in the descriptor, and the next poll reports it again.
    while (total < kReadLimit) {
        const ssize_t n = ::read(options_.input_fd, buffer.data(), buffer.size());
        if (n > 0) {
            decoder_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), options_.clock->now());
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            // The terminal hung up (or a test's pipe closed): what came before
            // is still delivered, a held ESC as Esc, and then the error.
            ended_ = true;
            for (auto& event : decoder_.finish()) finished_.push_back(std::move(event));
            return {};
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
        return std::unexpected(last_error("read"));
    }
    return {};
}

std::expected<void, Error> EventSource::take_resize() {
    std::array<char, 64> drain;
    // Emptied before the size is queried, so a signal arriving after the drain leaves a byte that
    // causes another query.
    while (::read(resize_read_, drain.data(), drain.size()) > 0) {}
    auto size = window_size(options_.size_fd);
    if (!size) return std::unexpected(size.error());
    // Several signals before one read are one change.
    resizes_.clear();
    resizes_.push_back(ResizeEvent{size->columns, size->rows});
    return {};
}

}  // namespace tessarin::term
