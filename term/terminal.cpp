#include "term/terminal.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <string_view>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "term/sequences.hpp"

namespace tessarin::term {
namespace {

constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1000l\x1b[?1006l";
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";
constexpr std::string_view kRestore = "\x1b[?1000l\x1b[?1006l\x1b[?2004l\x1b[?1049l\x1b[?25h";
// A crash may cut a frame inside an escape sequence; CAN ends any sequence the
// terminal is reading, so that the restore is read as what it is.
constexpr std::string_view kCrashRestore = "\x18\x1b[?1000l\x1b[?1006l\x1b[?2004l\x1b[?1049l\x1b[?25h";

/// What the crash restore needs, filled before `active` is set and read only
/// after it was taken, so that a signal handler reads it without a lock.
struct Saved {
    int tty_fd = -1;
    int out_fd = -1;
    termios modes{};
    std::atomic<bool> active{false};
};

Saved saved;
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr std::array<int, 7> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP};
std::array<struct sigaction, kFatalSignals.size()> previous_actions{};
std::array<bool, kFatalSignals.size()> hooked{};
std::terminate_handler previous_terminate = nullptr;

void write_fixed(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

void on_fatal_signal(int signal) {
    restore_after_crash();
    // The disposition the program had before, then the signal once more: the
    // default action ends the process (a fault re-faults on return), or the
    // earlier handler (a sanitizer's) gets its turn.
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        if (kFatalSignals[i] == signal) ::sigaction(signal, &previous_actions[i], nullptr);
    }
    ::raise(signal);
}

[[noreturn]] void on_terminate() {
    restore_after_crash();
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

void install_hooks() {
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        struct sigaction current {};
        if (::sigaction(kFatalSignals[i], nullptr, &current) != 0) continue;
        // An ignored signal (a hang-up under nohup) stays ignored.
        if (current.sa_handler == SIG_IGN) continue;
        previous_actions[i] = current;
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        hooked[i] = ::sigaction(kFatalSignals[i], &action, nullptr) == 0;
    }
    previous_terminate = std::set_terminate(on_terminate);
}

void remove_hooks() {
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        if (!hooked[i]) continue;
        struct sigaction current {};
        // Someone who took the signal after us keeps it.
        if (::sigaction(kFatalSignals[i], nullptr, &current) == 0 && current.sa_handler == on_fatal_signal) {
            ::sigaction(kFatalSignals[i], &previous_actions[i], nullptr);
        }
        hooked[i] = false;
    }
    if (std::get_terminate() == on_terminate) std::set_terminate(previous_terminate);
    previous_terminate = nullptr;
}

termios raw_modes(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

int set_modes(int fd, const termios& modes) {
    int r;
    do {
        r = ::tcsetattr(fd, TCSADRAIN, &modes);
    } while (r != 0 && errno == EINTR);
    return r;
}

}  // namespace

std::expected<Size, Error> window_size(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::unexpected(last_error("window size"));
    return Size{size.ws_col, size.ws_row};
}

void restore_after_crash() noexcept {
    if (!saved.active.exchange(false)) return;
    const int saved_errno = errno;
    write_fixed(saved.out_fd, kCrashRestore);
    ::tcsetattr(saved.tty_fd, TCSANOW, &saved.modes);
    errno = saved_errno;
}

Terminal::Terminal() : Terminal(STDIN_FILENO, STDOUT_FILENO) {}

Terminal::Terminal(int tty_fd, int out_fd) : tty_fd_(tty_fd), output_(out_fd) {}

Terminal::~Terminal() { (void)leave(); }

bool Terminal::entered() const {
    std::lock_guard lock(mutex_);
    return entered_;
}

std::expected<void, Error> Terminal::enter() {
    std::lock_guard lock(mutex_);
    if (entered_) return {};
    if (saved.active.load())
        return std::unexpected(Error{"raw mode", std::make_error_code(std::errc::device_or_resource_busy)});
    termios modes{};
    if (::tcgetattr(tty_fd_, &modes) != 0) return std::unexpected(last_error("raw mode"));
    saved.tty_fd = tty_fd_;
    saved.out_fd = output_.fd();
    saved.modes = modes;
    install_hooks();
    saved.active.store(true);
    std::expected<void, Error> result;
    if (set_modes(tty_fd_, raw_modes(modes)) != 0) {
        result = std::unexpected(last_error("raw mode"));
    } else {
        result = output_.write(kAlternateScreenOn);
    }
    if (!result) {
        // Nothing half done stays behind: the modes as they were, no hooks.
        if (saved.active.exchange(false)) {
            (void)output_.write(kRestore);
            (void)set_modes(tty_fd_, modes);
        }
        remove_hooks();
        return result;
    }
    entered_ = true;
    return {};
}

std::expected<void, Error> Terminal::leave() {
    std::lock_guard lock(mutex_);
    if (!entered_) return {};
    entered_ = false;
    std::expected<void, Error> result;
    if (saved.active.exchange(false)) {
        result = output_.write(kRestore);
        if (set_modes(tty_fd_, saved.modes) != 0 && result) result = std::unexpected(last_error("raw mode"));
    }
    remove_hooks();
    return result;
}

std::expected<void, Error> Terminal::set_bracketed_paste(bool on) { return output_.write(on ? kPasteOn : kPasteOff); }

std::expected<void, Error> Terminal::set_mouse_capture(bool on) { return output_.write(on ? kMouseOn : kMouseOff); }

}  // namespace tessarin::term
